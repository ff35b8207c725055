/*
 * Adds git settings to an environment map by writing numbered key and value entries after those
 * the count covers, then raising the count. Starting from an empty map, apply writes numbers 0 to
 * 2, and applyReadOnly on its result writes 3 to 6 and leaves a count of 7.
 */
#include "engine/foundation/git_safe_env.h"

#include <charconv>
#include <cstdint>

namespace quv::git_safe_env {

namespace {

// The count of configuration entries already in use; 0 when missing, malformed or below 1.
std::int64_t countInUse(const std::map<std::string, std::string>& environment) {
  auto it = environment.find("GIT_CONFIG_COUNT");
  if (it == environment.end()) return 0;
  std::string_view text = it->second;
  // from_chars accepts no plus sign, so a single leading one is dropped here; "++2" gives 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return 0;
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The end check rejects trailing characters, so "3x" gives 0 rather than 3.
  if (ec != std::errc() || end != text.data() + text.size() || n < 1) return 0;
  if (n > INT64_MAX - 16) return 0;  // keeps the numbers added in range
  return n;
}

template <std::size_t N>
void add(std::map<std::string, std::string>& environment,
         const std::array<std::pair<std::string_view, std::string_view>, N>& entries) {
  const std::int64_t n = countInUse(environment);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // With a count of 0 numbering starts at 0, and the assignments replace any entries already
    // stored under those numbers.
    const std::string index = std::to_string(n + static_cast<std::int64_t>(i));
    environment["GIT_CONFIG_KEY_" + index] = std::string(entries[i].first);
    environment["GIT_CONFIG_VALUE_" + index] = std::string(entries[i].second);
  }
  environment["GIT_CONFIG_COUNT"] = std::to_string(n + static_cast<std::int64_t>(entries.size()));
}

}  // namespace

std::map<std::string, std::string> apply(std::map<std::string, std::string> environment) {
  add(environment, config);
  environment["GIT_PAGER"] = "cat";
  return environment;
}

std::map<std::string, std::string> applyReadOnly(std::map<std::string, std::string> environment) {
  add(environment, readOnlyConfig);
  environment["GIT_OPTIONAL_LOCKS"] = "0";
  return environment;
}

}  // namespace quv::git_safe_env
