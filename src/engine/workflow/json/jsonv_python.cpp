/*
 * Compares and describes JSON values the way Python does. Both equalities run through walkEqual,
 * which takes pairs off a work list, settles numbers and bools through compareValues and pushes
 * the children of matching containers. The first mismatch ends the walk, and an emptied list means
 * equal. The other functions look only at a value's kind and payload, apart from contains, which
 * tries equal on each element in turn.
 */
#include "engine/workflow/json/jsonv_python.h"

#include <utility>

#include "engine/base/text.h"

namespace quv::workflow::JSONV {
namespace {

enum class Booleans { numbers, apart };

// Both equalities walk the two values side by side with a work list, so that deep nesting costs no stack.
bool walkEqual(const JV& a, const JV& b, Booleans booleans) {
  std::vector<std::pair<const JV*, const JV*>> work{{&a, &b}};
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    // This has to come before compareValues, which counts true as 1 and false as 0 and would let a
    // bool match a number.
    if (booleans == Booleans::apart && (x->boolean() || y->boolean())) {
      if (!x->boolean() || !y->boolean() || *x->boolean() != *y->boolean()) return false;
      continue;
    }
    if (const auto order = compareValues(*x, *y)) {
      if (*order != 0) return false;
      continue;
    }
    // No order came back, so at least one side is neither number nor bool, or is a NaN; a NaN
    // reaches the last branch and is unequal even to itself.
    if (const std::string* s = x->string()) {
      if (!y->string() || *s != *y->string()) return false;
    } else if (const JArray* left = x->array()) {
      const JArray* right = y->array();
      if (!right || left->size() != right->size()) return false;
      for (std::size_t i = 0; i < left->size(); ++i) work.emplace_back(&(*left)[i], &(*right)[i]);
    } else if (const JObject* left = x->object()) {
      const JObject* right = y->object();
      if (!right || left->count() != right->count()) return false;
      for (std::size_t i = 0; i < left->count(); ++i) {
        const JMember& member = left->members()[i];
        // Looking up in one direction is enough: the counts agree and keys within an object are
        // distinct, so no member on the right can go unmatched.
        const JV* other = (*right)[member.key];
        if (!other) return false;
        work.emplace_back(&member.value, other);
      }
    } else if (!x->isNull() || !y->isNull()) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool equal(const JV& a, const JV& b) { return walkEqual(a, b, Booleans::numbers); }

bool schemaEqual(const JV& a, const JV& b) { return walkEqual(a, b, Booleans::apart); }

bool contains(const std::vector<JV>& list, const JV& v) {
  for (const JV& element : list) {
    if (equal(element, v)) return true;
  }
  return false;
}

bool hashable(const JV& v) { return !v.array() && !v.object(); }

bool truthy(const JV& v) {
  switch (v.kind()) {
    case JV::Kind::boolean: return *v.boolean();
    case JV::Kind::number: return v.number()->floatValue() != 0;
    case JV::Kind::string: return !v.string()->empty();
    case JV::Kind::array: return !v.array()->empty();
    case JV::Kind::object: return !v.object()->empty();
    case JV::Kind::null: return false;
  }
  return false;
}

std::string typeName(const JV& v) {
  switch (v.kind()) {
    case JV::Kind::boolean: return "bool";
    // The spelling decides, not the value: 100 is an int, while 1e2 is a float.
    case JV::Kind::number: return v.number()->isInt() ? "int" : "float";
    case JV::Kind::string: return "str";
    case JV::Kind::array: return "list";
    case JV::Kind::object: return "dict";
    case JV::Kind::null: return "NoneType";
  }
  return "NoneType";
}

std::size_t len(std::string_view text) { return text::scalarCount(text); }

}  // namespace quv::workflow::JSONV
