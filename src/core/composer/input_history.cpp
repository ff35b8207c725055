/*
 * Keeps sent lines in a bounded list mirrored to a file, and walks or searches that list. The
 * constructor fills the list from the file; record changes the list first and then has persist
 * either append one line or rewrite the file. HistoryCursor and HistorySearch hold only an index
 * and some text, and get the entries with each call. Their index can therefore be older than the
 * list, which is why they check it against the current size before reading.
 */
#include "core/composer/input_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "engine/base/files.h"
#include "engine/base/text.h"
#include "engine/json/json_value.h"

namespace quv {

namespace {

constexpr std::size_t kRewriteEvery = 500;

void appendLine(std::string& out, std::string_view entry) {
  appendJSONString(out, entry);
  out.push_back('\n');
}

// The readable entries of the file's text, oldest first: non-empty JSON strings, one per line.
std::vector<std::string> parseLines(std::string_view bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    // A last line without a line feed still counts; start then passes the end and the loop stops.
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view piece = bytes.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    auto value = JSONValue::parse(text::repairUTF8(piece));
    // A line that does not parse is dropped alone, so one damaged line does not cost the others.
    if (!value) continue;
    const std::string* entry = value->asString();
    if (entry == nullptr || entry->empty()) continue;
    out.push_back(*entry);
  }
  return out;
}

// Appends whole bytes to a regular file; anything else at the path (a link, a folder, a FIFO) is left alone.
void appendToFile(const std::filesystem::path& path, std::string_view bytes) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no reader.
  auto fd = files::openNoFollow(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK, 0600);
  if (!fd) return;
  struct stat st {};
  // The check is made on the open descriptor, so it concerns the very file the bytes go to,
  // whatever happens at the path meanwhile.
  if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd->get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

InputHistory::InputHistory(std::optional<std::filesystem::path> file) : url_(std::move(file)) {
  if (!url_) return;
  auto bytes = files::readRegularFile(*url_);
  if (!bytes) return;
  entries_ = parseLines(*bytes);
  if (entries_.size() > cap) entries_.erase(entries_.begin(), entries_.end() - cap);
}

void InputHistory::record(std::string_view text) {
  if (text.empty()) return;
  // Only the newest entry is compared, so "a", "b", "a" stays three entries.
  if (!entries_.empty() && entries_.back() == text) return;
  entries_.emplace_back(text);
  ++writes_;
  if (entries_.size() > cap) entries_.erase(entries_.begin(), entries_.end() - cap);
  if (url_) persist(text);
}

void InputHistory::persist(std::string_view text) {
  if (url_->has_parent_path()) (void)files::ensureFolder(url_->parent_path(), 0700);
  // record has already counted this line: counts 1 to 499 append, and 500 rewrites from entries_,
  // which holds the new line too.
  if (writes_ < kRewriteEvery) {
    std::string line;
    appendLine(line, text);
    appendToFile(*url_, line);
    return;
  }
  writes_ = 0;
  std::string whole;
  for (const std::string& entry : entries_) appendLine(whole, entry);
  (void)files::writeAtomically(*url_, whole, 0600);
}

std::optional<std::string> HistoryCursor::up(const std::vector<std::string>& entries, std::string_view current) {
  if (entries.empty()) return std::nullopt;
  if (!index) {
    draft = std::string(current);
    // Starts one past the newest so that the step below lands on it: with 3 entries, 3 becomes 2.
    index = entries.size();
  }
  if (*index > entries.size()) *index = entries.size();  // the list shrank under a walk
  if (*index > 0) --*index;
  return entries[*index];
}

std::optional<std::string> HistoryCursor::down(const std::vector<std::string>& entries) {
  if (!index) return std::nullopt;
  // With 3 entries, index 1 moves to 2; from 2 the walk ends and the draft is returned.
  if (*index + 1 < entries.size()) {
    ++*index;
    return entries[*index];
  }
  index.reset();
  return draft;
}

void HistoryCursor::reset() {
  index.reset();
  draft.clear();
}

namespace {

// The newest entry at or before `from` that holds `query`.
std::optional<std::size_t> searchFrom(const std::vector<std::string>& entries, std::string_view query,
                                      std::size_t from) {
  if (query.empty() || entries.empty()) return std::nullopt;
  // The index is lowered after the test, so from 2 the loop visits 2, 1 and 0 and stops without
  // using a wrapped value.
  for (std::size_t i = std::min(from, entries.size() - 1) + 1; i-- > 0;) {
    if (entries[i].find(query) != std::string::npos) return i;
  }
  return std::nullopt;
}

}  // namespace

void HistorySearch::type(const std::vector<std::string>& entries, std::string newQuery) {
  query = std::move(newQuery);
  // Each changed query starts again at the newest entry, not at the current match; an empty query
  // matches nothing.
  index = entries.empty() ? std::nullopt : searchFrom(entries, query, entries.size() - 1);
}

void HistorySearch::older(const std::vector<std::string>& entries) {
  // At index 0 nothing is older, and subtracting 1 would wrap around to a huge position.
  if (!index || *index == 0) return;
  if (auto found = searchFrom(entries, query, *index - 1)) index = found;
}

std::optional<std::string> HistorySearch::match(const std::vector<std::string>& entries) const {
  if (!index || *index >= entries.size()) return std::nullopt;
  return entries[*index];
}

std::string HistorySearch::shown(const std::vector<std::string>& entries) const {
  auto found = match(entries);
  // Before anything is typed the bar stays empty instead of reporting a failed search.
  if (!found) return query.empty() ? std::string() : std::string(noMatch);
  std::string out;
  for (char c : *found) {
    if (c == '\n') out += lineBreakMark;
    else out.push_back(c);
  }
  return out;
}

std::string HistorySearch::accepted(const std::vector<std::string>& entries) const {
  auto found = match(entries);
  return found ? *found : original;
}

}  // namespace quv
