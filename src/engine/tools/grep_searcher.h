// GrepSearcher: searches the text of one file after another for Grep with one compiled pattern and
// builds each file's entry of the answer. The prefilter's automaton passes over the text first; a line
// it accepts is a match where its translation is exact, and otherwise ICU confirms it in a window
// around the automaton's hit. One searcher serves one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/regex.h"
#include "engine/tools/grep_prefilter.h"

namespace quv {

class GrepSearcher {
 public:
  enum class Mode { content, filesWithMatches, count };

  // `prefilter` may be null: ICU alone then tests every line. `limit` bounds the search of one file.
  GrepSearcher(std::shared_ptr<const Regex> regex, std::shared_ptr<const GrepPrefilter> prefilter, Mode mode,
               bool numbers, std::chrono::milliseconds limit, std::stop_token stop);

  // What the search of one file found.
  enum class Found { nothing, entry, timedOut };

  // Appends `separator` and the entry of one file ("label:" and its lines, "label:count" or the label)
  // to `into` when a line matches; nothing is appended when none does or the file's time ran out. An
  // error text when the pattern failed or the search was stopped. `text` is the file's searchable
  // text; its lines end at line feeds, a CR before a line feed not being part of the line.
  std::expected<Found, std::string> appendEntry(std::string& into, std::string_view separator, std::string_view text,
                                                std::string_view label);

  struct Entry {
    std::optional<std::string> text;  // nothing when no line matched
    bool timedOut = false;
  };
  // The entry of one file alone.
  std::expected<Entry, std::string> entry(std::string_view text, std::string_view label);

 private:
  enum class Ended { searched, timedOut };
  std::expected<Ended, std::string> scan(std::string_view text);
  std::expected<Ended, std::string> scanPrefiltered(std::string_view text);
  std::expected<Ended, std::string> scanLines(std::string_view text, bool ascii);
  static bool onHit(void* self, std::size_t end);
  bool hit(std::size_t end);
  std::expected<bool, RegexError> matchesAtStarts(std::size_t start, std::string_view line,
                                                  GrepPrefilter::Automaton automaton);
  bool decide(std::size_t end);
  bool inWindow(std::size_t end);
  bool finishLine();
  bool outOfTime();
  bool failed(const RegexError& error);
  void addLine(std::size_t start, std::size_t end);
  std::string failure(const RegexError& error) const;

  // Lines longer than this are confirmed in windows up to the automaton's hits; shorter ones whole.
  static constexpr std::size_t kLongLine = 4096;
  static constexpr std::size_t kLeastWindow = 256;

  RegexMatcher matcher_;
  std::optional<GrepPrefilter::Scanner> scanner_;
  std::chrono::milliseconds limit_;
  std::stop_token stop_;
  Mode mode_;
  bool numbers_;
  std::string_view label_;
  std::size_t matches_ = 0;
  std::string* into_ = nullptr;  // the text the entry goes into
  std::string joined_;           // the text with its CR LF pairs as line feeds, when it has any

  // The state of one prefiltered scan.
  struct Scan {
    std::string_view text;
    bool exact = false;           // every hit marks a matching line
    bool asciiFile = false;       // the text is ASCII, scanned by the automaton of ASCII lines
    std::size_t lineStart = 0, lineEnd = 0;
    bool inLine = false;          // lineStart and lineEnd are those of the last hit's line
    bool decided = false;         // that line is decided
    std::size_t windowFrom = 0;   // where ICU's window starts in that line
    std::size_t tried = 0;        // where the last window searched ended
    std::optional<std::size_t> pending;  // the last hit in a long line that no window has reached
    std::size_t next = 0;         // where the scan goes on after it stopped
    bool restart = false;
    bool timedOut = false;
    std::optional<std::string> error;
    std::size_t number = 1, counted = 0;  // the line number at `counted`
    MonoTime deadline;
    bool done = false;            // the file needs no further search
    bool starts = false;          // the automaton names the starts ICU tries in a line
    GrepPrefilter::Automaton automaton = GrepPrefilter::Automaton::wide;
  } scan_;
  std::vector<std::size_t> starts_;  // where ICU tries a line, when the automaton names them
};

}  // namespace quv
