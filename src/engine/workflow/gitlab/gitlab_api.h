// "glab api": every GitLab REST request of the system is one run of it. The command line is "api", the host
// option when there is a host, then the operation's arguments (its path, and the method, "--input" "-" and
// the JSON content-type header when a body goes on standard input); a failed run becomes its classified
// Failure and a successful answer is decoded leniently into the record asked for.
#pragma once

#include <concepts>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/workflow/gitlab/gitlab_output.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::gitlab {

// A record that reads itself from a JSON value: `T::decode(value)` gives the record, or an empty result
// (std::optional or std::expected) when a member it needs is missing or of the wrong type. Members it does
// not ask for are ignored.
template <typename T>
concept ApiRecord = requires(const JV& value) {
  { static_cast<bool>(T::decode(value)) };
  { *T::decode(value) } -> std::convertible_to<T>;
};

// "api", then "--hostname" and `host` unless it is nothing or empty, then `args`.
std::vector<std::string> apiCommand(const std::vector<std::string>& args, const std::optional<std::string>& host);

// Runs the command: the runner's own failures come back unchanged, a non-zero status as classify's Failure,
// an answer that is no JSON as `badOutput` "glab api 응답이 JSON이 아니다" (status 0).
std::expected<JV, Failure> apiValue(const Runner& runner, const std::vector<std::string>& args,
                                    const std::optional<std::string>& host, const std::optional<std::string>& input,
                                    const std::optional<std::filesystem::path>& directory, std::stop_token stop);

// The failure of an answer that is not of the shape asked for.
Failure notJSON();

namespace detail {
template <typename T>
struct ApiDecode;

template <>
struct ApiDecode<JV> {
  static std::optional<JV> read(const JV& value) { return value; }
};

template <ApiRecord T>
struct ApiDecode<T> {
  static std::optional<T> read(const JV& value) {
    auto decoded = T::decode(value);
    if (!decoded) return std::nullopt;
    return T(*std::move(decoded));
  }
};

// A list: every element must read.
template <typename T>
struct ApiDecode<std::vector<T>> {
  static std::optional<std::vector<T>> read(const JV& value) {
    const JArray* items = value.array();
    if (items == nullptr) return std::nullopt;
    std::vector<T> out;
    out.reserve(items->size());
    for (const JV& item : *items) {
      auto element = ApiDecode<T>::read(item);
      if (!element) return std::nullopt;
      out.push_back(*std::move(element));
    }
    return out;
  }
};
}  // namespace detail

// The answer of one "glab api" run as a T: a JV, an ApiRecord, or a list of either.
template <typename T>
std::expected<T, Failure> api(const Runner& runner, const std::vector<std::string>& args,
                              const std::optional<std::string>& host = std::nullopt,
                              const std::optional<std::string>& input = std::nullopt,
                              const std::optional<std::filesystem::path>& directory = std::nullopt,
                              std::stop_token stop = {}) {
  auto value = apiValue(runner, args, host, input, directory, std::move(stop));
  if (!value) return std::unexpected(std::move(value.error()));
  auto decoded = detail::ApiDecode<T>::read(*value);
  if (!decoded) return std::unexpected(notJSON());
  return *std::move(decoded);
}

}  // namespace quv::workflow::gitlab
