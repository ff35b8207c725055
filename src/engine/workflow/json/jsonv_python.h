// Python's semantics over exact JSON values: == (and the JSON Schema variant that keeps booleans apart from
// numbers), membership, hashability, truth, type names and the length of a text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/json/jv.h"

namespace quv::workflow::JSONV {

// Python ==: numbers and bools by exact value (true == 1 == 1.0), strings by bytes, arrays in order,
// objects whatever their member order.
bool equal(const JV& a, const JV& b);
// As equal, except that a bool equals only the same bool (so true and 1 differ, also inside containers).
bool schemaEqual(const JV& a, const JV& b);
// Some element is equal to `v`.
bool contains(const std::vector<JV>& list, const JV& v);
// Bool, number, string and null; not arrays and objects.
bool hashable(const JV& v);
// Python's truth value: a number is true when its float value is not zero (NaN included).
bool truthy(const JV& v);
// "bool", "int", "float", "str", "list", "dict" or "NoneType".
std::string typeName(const JV& v);
// Unicode scalars of a text.
std::size_t len(std::string_view text);

}  // namespace quv::workflow::JSONV
