// A whole number's decimal digits with "," between groups of three, written by hand so that no process
// locale can change the separator (1234567 gives "1,234,567").
#pragma once

#include <cstdint>
#include <string>

namespace quv::text {

inline std::string groupedDigits(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace quv::text
