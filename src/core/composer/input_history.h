// The lines the user sent from the composer, kept across launches in one file of JSON string lines, and the
// two small states of walking them with the arrow keys and of searching them incrementally.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quv {

// One per application, used from the main thread only. The file holds one JSON string per line, oldest
// first; it may grow past `cap` lines between rewrites, and readers keep the last `cap`. Appends go through
// O_APPEND|O_NOFOLLOW (a symbolic link at the file's path is never written through); every 500th append of
// an instance rewrites the file atomically with its current entries. File failures never reach the caller:
// the list in memory is always updated first.
class InputHistory {
 public:
  static constexpr std::size_t cap = 500;

  // A history that lives in memory only.
  InputHistory() = default;
  // A history kept in `file` (absent: memory only); loads the file's last `cap` readable lines.
  explicit InputHistory(std::optional<std::filesystem::path> file);

  const std::optional<std::filesystem::path>& url() const { return url_; }
  // Oldest first, newest last; never more than `cap`.
  const std::vector<std::string>& entries() const { return entries_; }
  // Lines appended to the file since it was last rewritten whole by this instance.
  std::size_t writes() const { return writes_; }

  // Keeps a sent line. An empty text, or one equal to the newest entry, changes nothing.
  void record(std::string_view text);

 private:
  void persist(std::string_view text);

  std::optional<std::filesystem::path> url_;
  std::vector<std::string> entries_;
  std::size_t writes_ = 0;
};

// The state of an arrow-key walk through the entries.
struct HistoryCursor {
  std::optional<std::size_t> index;  // the entry shown; absent when not walking
  std::string draft;                 // what the composer held before the walk began

  bool walking() const { return index.has_value(); }
  // One entry older (staying on the oldest); the first press keeps `current` as the draft. Absent, and
  // nothing changes, when there are no entries.
  std::optional<std::string> up(const std::vector<std::string>& entries, std::string_view current);
  // One entry newer; past the newest the walk ends and the draft comes back. Absent when not walking.
  std::optional<std::string> down(const std::vector<std::string>& entries);
  void reset();

  friend bool operator==(const HistoryCursor&, const HistoryCursor&) = default;
};

// The state of one incremental search (case-sensitive substring, newest match first).
struct HistorySearch {
  static constexpr std::string_view noMatch = "(no match)";
  static constexpr std::string_view lineBreakMark = " ⏎ ";

  std::string query;
  std::optional<std::size_t> index;  // the matching entry; absent when nothing matches
  std::string original;              // the composer's text when the search began

  HistorySearch() = default;
  explicit HistorySearch(std::string original) : original(std::move(original)) {}

  // Takes the new query and jumps to the newest entry holding it.
  void type(const std::vector<std::string>& entries, std::string query);
  // Moves to the next older match; stays on the current one when there is none.
  void older(const std::vector<std::string>& entries);
  std::optional<std::string> match(const std::vector<std::string>& entries) const;
  // The search bar's text: the match with line feeds shown as " ⏎ ", "(no match)", or empty.
  std::string shown(const std::vector<std::string>& entries) const;
  // What the composer receives on accepting: the match, else the original text.
  std::string accepted(const std::vector<std::string>& entries) const;

  friend bool operator==(const HistorySearch&, const HistorySearch&) = default;
};

}  // namespace quv
