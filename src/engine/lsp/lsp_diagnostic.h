// Diagnostics as a language server publishes them, and one file's list rendered for the model and the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"

namespace quv {

struct LSPDiagnostic {
  static constexpr std::int64_t error = 1;
  static constexpr std::int64_t warning = 2;
  static constexpr std::int64_t information = 3;
  static constexpr std::int64_t hint = 4;

  std::int64_t line = 0;       // zero-based line of the start of the range
  std::int64_t character = 0;  // zero-based column of the start of the range
  std::int64_t severity = 0;   // 0 when the server gave none
  std::string message;
  std::string source;
  bool operator==(const LSPDiagnostic&) const = default;

  // "error", "warning", "info", "hint", and "diagnostic" for every other number.
  static std::string_view severityName(std::int64_t severity);
  // The list of a publishDiagnostics notification's "diagnostics" (nullptr when absent), in order and
  // unfiltered. Numbers are truncated toward zero; a member that is missing or of another kind reads as 0
  // or ""; an element that is no object gives an all-zero diagnostic.
  static std::vector<LSPDiagnostic> listFrom(const JSONValue* diagnostics);
};

// One file's diagnostics. Both renderings describe the first diagnostic and, when there are more, count
// them all; they are meant for a non-empty list.
struct LSPFileDiagnostics {
  static constexpr std::string_view summaryPrefix = "[lsp diagnostics] ";
  static constexpr std::string_view noticePrefix = "\u26A0 ";
  static constexpr std::size_t summaryMessageBytes = 200;
  static constexpr std::size_t noticeMessageBytes = 120;

  std::string path;  // absolute
  std::vector<LSPDiagnostic> diagnostics;
  bool operator==(const LSPFileDiagnostics&) const = default;

  // For the model: "[lsp diagnostics] main.go:12: undefined: x (error, compiler) — 3 problem(s) (2 error(s),
  // 1 warning(s))", the message trimmed and cut to 200 bytes.
  std::string summaryLine() const;
  // For the user: "⚠ " and the same shape, the message untrimmed and cut to 120 bytes.
  std::string noticeRow() const;
};

namespace lsp_text {
// The text unchanged when its UTF-8 length is at most `limit` bytes; otherwise the longest prefix of whole
// scalars within the limit followed by "…".
std::string clip(std::string_view utf8, std::size_t limit);
}  // namespace lsp_text

}  // namespace quv
