/*
 * Parses the embedded message table once, indexes it by key for each language, and fills
 * placeholders in the text looked up. The first lookup runs the whole chain: the data file is
 * found, its lines become rows, and the rows become a table. Keys stay views into the embedded
 * data, which lives as long as the program, while the texts are owned copies. A missing or
 * malformed table throws on first use, but an unknown key does not.
 */
#include "core/settings/quv_strings.h"

#include <stdexcept>
#include <utility>

#include "engine/base/korean_particles.h"

namespace quv {

namespace message_texts::detail {
// Generated from messages/ at build time (cmake/EmbedTexts.cmake).
extern const std::pair<std::string_view, std::string_view> files[];
// The array above is declared without a bound, so its length can only come from here.
extern const std::size_t fileCount;
}  // namespace message_texts::detail

namespace {

std::string_view dataFile() {
  for (std::size_t i = 0; i < message_texts::detail::fileCount; ++i) {
    if (message_texts::detail::files[i].first == "messages.tsv") return message_texts::detail::files[i].second;
  }
  throw std::logic_error("the message table is not built in");
}

// "\n" in the data file stands for a line break.
std::string unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by "n" is changed; before another character or at the end of the
    // text it stays.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// For the line "a.b", tab, "X", tab, "Y" the tabs are at 3 and 5, giving the key "a.b", Korean "X"
// and English "Y". Empty lines and lines starting with "#" are skipped.
std::vector<QuvStrings::Row> readRows() {
  std::vector<QuvStrings::Row> rows;
  std::string_view data = dataFile();
  while (!data.empty()) {
    const std::size_t end = data.find('\n');
    std::string_view line = data.substr(0, end);
    // A last line without a line break takes all that remains, which ends the loop.
    data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    // A third tab is refused as well as a missing one, so a stray tab cannot shift or cut a text
    // unnoticed.
    if (second == std::string_view::npos || line.find('\t', second + 1) != std::string_view::npos) {
      throw std::logic_error("message table row without three fields: " + std::string(line));
    }
    rows.push_back({line.substr(0, first), unescaped(line.substr(first + 1, second - first - 1)),
                    unescaped(line.substr(second + 1))});
  }
  return rows;
}

QuvStrings::Table tableOf(std::string QuvStrings::Row::*text) {
  const auto& rows = QuvStrings::rows();
  QuvStrings::Table table;
  table.reserve(rows.size());
  // emplace keeps the entry already there, so of two rows with the same key the first wins.
  for (const auto& row : rows) table.emplace(row.key, row.*text);
  return table;
}

// Replaces every `from` by `to`; a particle written right after the placeholder ("{v}으로", "{kind}을(를)")
// becomes the one that follows `to` when read aloud, and a full stop after a value that ends in one
// ("{cause}. " with a sentence) is not doubled.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted value; otherwise a value containing its own placeholder
  // would be replaced without end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
    const std::size_t after = at + to.size();
    if (auto written = korean::particleAt(std::string_view(text).substr(after))) {
      text.replace(after, written->length, korean::particleFor(to, written->particle));
    } else if (to.ends_with('.') && !to.ends_with("..") && std::string_view(text).substr(after).starts_with('.')) {
      text.erase(after, 1);
    }
  }
}

}  // namespace

const std::vector<QuvStrings::Row>& QuvStrings::rows() {
  // Initialisation of a local static is thread-safe, and if it throws, the next call tries again.
  static const std::vector<Row> rows = readRows();
  return rows;
}

const QuvStrings::Table& QuvStrings::ko() {
  static const Table table = tableOf(&Row::ko);
  return table;
}

const QuvStrings::Table& QuvStrings::en() {
  static const Table table = tableOf(&Row::en);
  return table;
}

std::string QuvStrings::t(std::string_view key, const std::map<std::string, std::string>& values,
                          std::string_view lang) {
  std::string text;
  // Tried in this order: English only when asked for, then Korean as the fallback.
  const Table* tables[] = {lang == "en" ? &en() : nullptr, &ko()};
  bool found = false;
  for (const Table* table : tables) {
    if (table == nullptr) continue;
    if (auto it = table->find(key); it != table->end()) {
      text = it->second;
      found = true;
      break;
    }
  }
  // The key itself becomes the text, so a missing message shows up by its name instead of as a
  // blank.
  if (!found) text = std::string(key);
  for (const auto& [name, value] : values) replaceAll(text, "{" + name + "}", value);
  return text;
}

}  // namespace quv
