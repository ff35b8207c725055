#include <cstddef>
#include <string>

#include "engine/workflow/json/json_indent.h"

namespace quv::workflow::JSONIndent {

namespace {

void indent(std::string& out, std::size_t level) { out.append(2 * level, ' '); }

void render(std::string& out, const JV& value, std::size_t level) {
  switch (value.kind()) {
    case JV::Kind::boolean: out += *value.boolean() ? "true" : "false"; return;
    case JV::Kind::null: out += "null"; return;
    case JV::Kind::number: out += value.number()->literal; return;
    case JV::Kind::string: appendString(out, *value.string()); return;
    case JV::Kind::array: {
      const JArray& elements = *value.array();
      if (elements.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) out += ",\n";
        indent(out, level + 1);
        render(out, elements[i], level + 1);
      }
      out += '\n';
      indent(out, level);
      out += ']';
      return;
    }
    case JV::Kind::object: {
      const auto& members = value.object()->members();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out += ",\n";
        indent(out, level + 1);
        appendString(out, members[i].key);
        out += ": ";
        render(out, members[i].value, level + 1);
      }
      out += '\n';
      indent(out, level);
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string pretty(const JV& value) {
  std::string out;
  render(out, value, 0);
  return out;
}

}  // namespace quv::workflow::JSONIndent
