#include "engine/workflow/contract/issue_audit_canonical.h"

#include <algorithm>
#include <cmath>

#include "engine/base/sha256.h"
#include "engine/workflow/json/big_uint.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow::IssueAudit {
namespace {

void appendNumber(std::string& out, const JNumber& n) {
  if (n.isInt()) {
    out += BigUInt::canonicalInteger(n.literal);
    return;
  }
  const double value = n.floatValue();
  if (std::isinf(value)) {
    out += value > 0 ? "Infinity" : "-Infinity";
    return;
  }
  out += JSONV::floatRepr(value);
}

void appendScalar(std::string& out, const JV& v) {
  switch (v.kind()) {
    case JV::Kind::boolean: out += *v.boolean() ? "true" : "false"; break;
    case JV::Kind::null: out += "null"; break;
    case JV::Kind::number: appendNumber(out, *v.number()); break;
    case JV::Kind::string: JSONIndent::appendStringCanonical(out, *v.string()); break;
    case JV::Kind::array: out += "[]"; break;
    case JV::Kind::object: out += "{}"; break;
  }
}

// An open container with the position of its next element; an object's members in sorted order.
struct Open {
  const JV* container;
  std::size_t next = 0;
  std::vector<const JMember*> sorted;
};

}  // namespace

std::string canonicalJSON(const JV& value) {
  std::string out;
  std::vector<Open> open;
  auto enter = [&](const JV& v) {
    const JArray* array = v.array();
    const JObject* object = v.object();
    if ((array == nullptr || array->empty()) && (object == nullptr || object->empty())) {
      appendScalar(out, v);
      return;
    }
    Open frame{&v};
    if (object != nullptr) {
      frame.sorted.reserve(object->count());
      for (const JMember& m : object->members()) frame.sorted.push_back(&m);
      // std::string compares as unsigned bytes, which is code point order for UTF-8.
      std::stable_sort(frame.sorted.begin(), frame.sorted.end(),
                       [](const JMember* a, const JMember* b) { return a->key < b->key; });
    }
    out.push_back(array != nullptr ? '[' : '{');
    open.push_back(std::move(frame));
  };
  enter(value);
  while (!open.empty()) {
    Open& top = open.back();
    const std::size_t at = top.next++;
    if (const JArray* array = top.container->array()) {
      if (at == array->size()) {
        out.push_back(']');
        open.pop_back();
        continue;
      }
      if (at > 0) out.push_back(',');
      enter((*array)[at]);
    } else {
      if (at == top.sorted.size()) {
        out.push_back('}');
        open.pop_back();
        continue;
      }
      if (at > 0) out.push_back(',');
      const JMember& member = *top.sorted[at];
      JSONIndent::appendStringCanonical(out, member.key);
      out.push_back(':');
      enter(member.value);  // may move `top`; it is not used after this
    }
  }
  return out;
}

std::vector<std::string> qualifyReadback(const JObject& expected, const JObject& readback,
                                         std::string_view expectedDigest) {
  std::vector<std::string> codes;
  const JV read(readback);
  if (SHA256::digestText(canonicalJSON(read)) != expectedDigest) codes.emplace_back(kDigestMismatch);
  if (!JSONV::equal(JV(expected), read)) codes.emplace_back(kSemanticMismatch);
  return codes;
}

}  // namespace quv::workflow::IssueAudit
