#include <cstddef>
#include <string>
#include <vector>

#include "engine/workflow/json/json_indent.h"

namespace quv::workflow::JSONIndent {

namespace {

std::size_t sizeOf(const JV& container) {
  return container.array() ? container.array()->size() : container.object()->count();
}

// A scalar or an empty container whole; for a container with items only its opening bracket and line feed,
// and true, so that the caller goes on with its items.
bool begin(std::string& out, const JV& value) {
  switch (value.kind()) {
    case JV::Kind::boolean: out += *value.boolean() ? "true" : "false"; return false;
    case JV::Kind::null: out += "null"; return false;
    case JV::Kind::number: out += value.number()->literal; return false;
    case JV::Kind::string: appendString(out, *value.string()); return false;
    case JV::Kind::array:
    case JV::Kind::object: break;
  }
  const bool array = value.array() != nullptr;
  if (sizeOf(value) == 0) {
    out += array ? "[]" : "{}";
    return false;
  }
  out += array ? "[\n" : "{\n";
  return true;
}

}  // namespace

std::string pretty(const JV& value, std::size_t base) {
  struct Open {
    const JV* container;
    std::size_t next = 0;
  };
  std::string out;
  // The open containers from the top down; the one at index i stands at level base + i. A list rather than
  // recursion, so that values nested as deep as the parser allows print on any thread's stack.
  std::vector<Open> open;
  if (begin(out, value)) open.push_back({&value});
  while (!open.empty()) {
    Open& top = open.back();
    const std::size_t level = base + open.size() - 1;
    if (top.next == sizeOf(*top.container)) {
      out += '\n';
      out.append(2 * level, ' ');
      out += top.container->array() ? ']' : '}';
      open.pop_back();
      continue;
    }
    if (top.next > 0) out += ",\n";
    out.append(2 * (level + 1), ' ');
    const JV* item;
    if (const JArray* elements = top.container->array()) {
      item = &(*elements)[top.next];
    } else {
      const JMember& member = top.container->object()->members()[top.next];
      appendString(out, member.key);
      out += ": ";
      item = &member.value;
    }
    ++top.next;
    if (begin(out, *item)) open.push_back({item});  // `top` is not used after this
  }
  return out;
}

}  // namespace quv::workflow::JSONIndent
