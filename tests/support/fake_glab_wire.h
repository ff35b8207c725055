// The records the fake glab (programs/fake_glab.cpp) and FakeGitLab exchange over loopback HTTP: a list of
// "<name> <length>\n<bytes>\n", any bytes in the payload. Header-only and on the standard library alone, so
// the small program needs nothing else.
#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quv::test::glab_wire {

using Records = std::vector<std::pair<std::string, std::string>>;

// Names of the records.
// From the fake glab at its start: every "arg", every "env" ("NAME=value"), "cwd" and "pid".
// FakeGitLab's answer to the start: "call" (the number to name in the run) and the behaviours: "delay"
// (milliseconds before the answer is printed), "flood" (MiB written to both outputs at once before the
// input is read), "ignoreTerm", "grandchild" (a child left holding both outputs after the exit), "hang".
// From the fake glab once its input has ended: "call" and, unless its input was the null device, "stdin".
// FakeGitLab's answer: "out", "err" and "status".
inline void add(std::string& into, std::string_view name, std::string_view payload) {
  into.append(name);
  into.push_back(' ');
  into.append(std::to_string(payload.size()));
  into.push_back('\n');
  into.append(payload);
  into.push_back('\n');
}

// Every record, in order; nothing when the text is not a list of records.
inline std::optional<Records> parse(std::string_view text) {
  Records records;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::size_t line = text.find('\n');
    if (space == std::string_view::npos || line == std::string_view::npos || space > line) return std::nullopt;
    std::size_t size = 0;
    const auto [end, ec] = std::from_chars(text.data() + space + 1, text.data() + line, size);
    if (ec != std::errc{} || end != text.data() + line || text.size() - line - 1 < size + 1) return std::nullopt;
    if (text[line + 1 + size] != '\n') return std::nullopt;
    records.emplace_back(std::string(text.substr(0, space)), std::string(text.substr(line + 1, size)));
    text.remove_prefix(line + 2 + size);
  }
  return records;
}

// The payload of the first record of that name.
inline std::optional<std::string> first(const Records& records, std::string_view name) {
  for (const auto& [key, value] : records) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// The HTTP paths of FakeGitLab's server.
inline constexpr std::string_view startPath = "/glab/start";
inline constexpr std::string_view runPath = "/glab/run";
// Answered never: the connection stays open until the server stops (a hanging glab and its left-behind child
// wait on it, so nothing outlives the test).
inline constexpr std::string_view holdPath = "/glab/hold";
// The variable naming the server's port in the fake glab's environment.
inline constexpr std::string_view portVariable = "QUV_FAKE_GITLAB_PORT";

}  // namespace quv::test::glab_wire
