// The version of a build as the updater sees it: three release numbers and, for a development build, its
// build number; parsed from and printed as "1.4.0" or "1.4.0-dev.12", and ordered so that every
// development build comes before the release with the same three numbers.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quv {

struct AppVersion {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t patch = 0;
  std::optional<std::int64_t> dev;  // the development build number; none for a release build

  // Trims white space and line breaks, drops one leading lower-case "v", and accepts X.Y.Z or X.Y.Z-dev.N
  // of non-negative decimal numbers (each may carry a sign, as the standard integer reader allows).
  static std::optional<AppVersion> parse(std::string_view text);

  bool isDev() const { return dev.has_value(); }
  std::string description() const;

  friend bool operator==(const AppVersion&, const AppVersion&) = default;
  friend std::strong_ordering operator<=>(const AppVersion& lhs, const AppVersion& rhs);
};

}  // namespace quv
