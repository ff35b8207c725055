/*
 * Header fields stay in a plain list that may hold duplicates; lookup, replacement and removal
 * share one name comparison, which ignores ASCII case only.
 */
#include "engine/net/http_message.h"

#include <algorithm>

namespace quv::httpheaders {

namespace {
char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equalNames(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal takes its length from a alone and would read past
  // a shorter b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
}

std::optional<std::string> find(const HTTPHeaderFields& fields, std::string_view name) {
  for (const auto& [key, value] : fields) {
    if (equalNames(key, name)) return value;
  }
  return std::nullopt;
}

void set(HTTPHeaderFields& fields, std::string_view name, std::string value) {
  // Removing first collapses duplicates; the new field goes last.
  remove(fields, name);
  fields.emplace_back(std::string(name), std::move(value));
}

void remove(HTTPHeaderFields& fields, std::string_view name) {
  std::erase_if(fields, [&](const auto& field) { return equalNames(field.first, name); });
}

}  // namespace quv::httpheaders
