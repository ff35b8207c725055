#include "engine/tools/grep_searcher.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "engine/base/growing_text.h"
#include "engine/tools/search_messages.h"

namespace quv {

namespace {

using search_messages::printable;

// The line feeds in [begin, end). Eight bytes at a time: a byte of `x ^ 0x0A..` is zero exactly at a line
// feed, and adding 0x7F to its low seven bits sets the top bit of every other byte; the marks are
// summed per byte lane and the lanes added up before they can overflow.
std::size_t countLineFeeds(const char* begin, const char* end) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, low7 = 0x7F7F7F7F7F7F7F7FULL;
  std::size_t count = 0;
  while (end - begin >= 8) {
    std::uint64_t lanes = 0;
    for (int round = 0; round < 255 && end - begin >= 8; ++round, begin += 8) {
      std::uint64_t x;
      std::memcpy(&x, begin, 8);
      x ^= ones * '\n';
      lanes += (~(((x & low7) + low7) | x) >> 7) & ones;
    }
    const std::uint64_t pairs = (lanes & 0x00FF00FF00FF00FFULL) + ((lanes >> 8) & 0x00FF00FF00FF00FFULL);
    count += static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
  }
  for (; begin < end; ++begin) count += *begin == '\n';
  return count;
}

// Whether every byte is ASCII; eight bytes at a time.
bool isASCII(std::string_view text) {
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    high |= x;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080ULL) == 0;
}

// Whether a line of the text is longer than `most` bytes.
bool hasLongerLine(std::string_view text, std::size_t most) {
  for (std::size_t start = 0; start < text.size();) {
    const void* newline = std::memchr(text.data() + start, '\n', text.size() - start);
    const std::size_t end = newline ? static_cast<const char*>(newline) - text.data() : text.size();
    if (end - start > most) return true;
    start = end + 1;
  }
  return false;
}

// The text with every CR LF pair as one line feed, the lines Grep searches joined by line feeds.
void joinLines(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find("\r\n", from);
    if (at == std::string_view::npos) {
      out.append(text.substr(from));
      return;
    }
    out.append(text.substr(from, at - from));
    out.push_back('\n');
    from = at + 2;
  }
}

}  // namespace

GrepSearcher::GrepSearcher(std::shared_ptr<const Regex> regex, std::shared_ptr<const GrepPrefilter> prefilter,
                           Mode mode, bool numbers, std::chrono::milliseconds limit, std::stop_token stop)
    : matcher_(std::move(regex), RegexLimits{limit, stop}),
      limit_(limit),
      stop_(std::move(stop)),
      mode_(mode),
      numbers_(numbers) {
  if (prefilter) scanner_.emplace(std::move(prefilter));
}

std::expected<GrepSearcher::Found, std::string> GrepSearcher::appendEntry(std::string& into,
                                                                          std::string_view separator,
                                                                          std::string_view text,
                                                                          std::string_view label) {
  into_ = &into;
  label_ = label;
  matches_ = 0;
  const std::size_t mark = into.size();
  if (mode_ == Mode::content) {
    // The lines go straight after the label, as they are found.
    const std::string shown = printable(label);
    growing_text::reserveFor(into, mark + separator.size() + shown.size() + 1);
    into += separator;
    into += shown;
    into += ':';
  }
  std::expected<Ended, std::string> scanned = scan(text);
  if (!scanned || *scanned == Ended::timedOut || matches_ == 0) {
    into.resize(mark);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    return *scanned == Ended::timedOut ? Found::timedOut : Found::nothing;
  }
  if (mode_ != Mode::content) {
    std::string entry = printable(label);
    if (mode_ == Mode::count) entry += ':' + std::to_string(matches_);
    growing_text::reserveFor(into, mark + separator.size() + entry.size());
    into += separator;
    into += entry;
  }
  return Found::entry;
}

std::expected<GrepSearcher::Entry, std::string> GrepSearcher::entry(std::string_view text, std::string_view label) {
  std::string out;
  auto found = appendEntry(out, {}, text, label);
  if (!found) return std::unexpected(std::move(found.error()));
  Entry entry;
  entry.timedOut = *found == Found::timedOut;
  if (*found == Found::entry) entry.text = std::move(out);
  return entry;
}

std::expected<GrepSearcher::Ended, std::string> GrepSearcher::scan(std::string_view text) {
  if (text.find("\r\n") != std::string_view::npos) {
    joinLines(text, joined_);
    text = joined_;
  }
  scan_ = Scan{};
  scan_.text = text;
  if (limit_.count() > 0) scan_.deadline = Clock::system().monotonic() + limit_;
  if (auto set = matcher_.setText(text); !set) return std::unexpected(failure(set.error()));
  if (!scanner_) return scanLines(text, false);
  if (scanner_->prefilter().matchesNothing()) return Ended::searched;
  return scanPrefiltered(text);
}

// The automaton's hits, line by line: it stops at each line it decides and starts again on the next.
std::expected<GrepSearcher::Ended, std::string> GrepSearcher::scanPrefiltered(std::string_view text) {
  const GrepPrefilter& prefilter = scanner_->prefilter();
  // An ASCII file has the automaton of ASCII lines, when there is one.
  const bool asciiFile = (prefilter.hasASCII() || prefilter.asciiMatchesNothing()) && isASCII(text);
  if (asciiFile && prefilter.asciiMatchesNothing()) return Ended::searched;
  const bool ascii = asciiFile && prefilter.hasASCII();
  if (!ascii && prefilter.hasASCII() && !prefilter.wideBuilt() && !hasLongerLine(text, kLongLine)) {
    return scanLines(text, true);
  }
  if (!ascii && !prefilter.hasWide()) return scanLines(text, false);  // the engine refused the pattern
  // The pinned automaton once it is built; until then files go on with the first one.
  const bool pinned = ascii && prefilter.pinnedReady();
  scan_.exact = pinned ? prefilter.pinnedExact() : ascii ? prefilter.asciiExact() : prefilter.exact();
  scan_.asciiFile = ascii;
  scan_.starts = pinned ? prefilter.pinnedTellsStarts() : ascii && prefilter.asciiTellsStarts();
  using Automaton = GrepPrefilter::Automaton;
  const Automaton automaton = pinned ? Automaton::pinned : ascii ? Automaton::ascii : Automaton::wide;
  scan_.automaton = automaton;
  for (std::size_t from = 0; from < text.size() && !scan_.done;) {
    scan_.restart = false;
    scan_.inLine = false;
    if (!scanner_->scan(text, from, automaton, &GrepSearcher::onHit, this)) {
      return std::unexpected(search_messages::patternFailed(printable(label_), "the automaton failed"));
    }
    if (!scan_.restart && scan_.inLine && scan_.pending && !scan_.error && !scan_.timedOut) finishLine();
    if (scan_.error) return std::unexpected(std::move(*scan_.error));
    if (scan_.timedOut) return Ended::timedOut;
    if (!scan_.restart) break;
    from = scan_.next;
  }
  return Ended::searched;
}

// Every line in order, by ICU alone, or (`ascii`) its ASCII lines by the automaton of ASCII lines first
// (and by ICU where that is not exact): for a file with lines beyond ASCII met while the automaton of all
// lines is still being built.
std::expected<GrepSearcher::Ended, std::string> GrepSearcher::scanLines(std::string_view text, bool ascii) {
  const bool exact = ascii && scanner_->prefilter().asciiExact();
  for (std::size_t start = 0; start < text.size() && !scan_.done;) {
    if (outOfTime()) {
      if (scan_.error) return std::unexpected(std::move(*scan_.error));
      return Ended::timedOut;
    }
    const void* newline = std::memchr(text.data() + start, '\n', text.size() - start);
    const std::size_t end = newline ? static_cast<const char*>(newline) - text.data() : text.size();
    const std::string_view line = text.substr(start, end - start);
    const bool asciiLine = ascii && isASCII(line);
    bool matched = asciiLine && scanner_->asciiLineMatches(line);
    if (!(asciiLine && (exact || !matched))) {
      auto found = asciiLine && scanner_->prefilter().asciiTellsStarts()
                       ? matchesAtStarts(start, line, GrepPrefilter::Automaton::ascii)
                       : matcher_.matchesIn(start, end);
      if (!found) {
        if (found.error().kind == RegexError::Kind::timeLimit) return Ended::timedOut;
        return std::unexpected(failure(found.error()));
      }
      matched = *found;
    }
    if (matched) addLine(start, end);
    start = end + 1;
  }
  return Ended::searched;
}

bool GrepSearcher::onHit(void* self, std::size_t end) { return static_cast<GrepSearcher*>(self)->hit(end); }

// One hit of the automaton, a match ending at `end`; true stops the scan.
bool GrepSearcher::hit(std::size_t end) {
  Scan& s = scan_;
  const std::string_view text = s.text;
  const bool pastLastLine = end >= text.size() && !text.empty() && text.back() == '\n';
  if (s.inLine && end <= s.lineEnd && !pastLastLine) {
    if (!s.decided) return decide(end);
    // A further hit in a line already decided: the scan starts again after the line, which costs less
    // than the rest of a busy line's hits.
    s.restart = true;
    s.next = s.lineEnd + 1;
    return true;
  }
  // The line before is done: ICU looks at what is left of its window.
  if (s.inLine && s.pending && !finishLine()) return true;
  if (pastLastLine) {
    s.done = true;  // past the last line feed: no line there
    return true;
  }
  const void* before = end == 0 ? nullptr : ::memrchr(text.data(), '\n', end);
  s.lineStart = before ? static_cast<const char*>(before) - text.data() + 1 : 0;
  const void* after = std::memchr(text.data() + end, '\n', text.size() - end);
  s.lineEnd = after ? static_cast<const char*>(after) - text.data() : text.size();
  s.windowFrom = s.tried = s.lineStart;
  s.inLine = true;
  s.decided = false;
  return decide(end);
}

// Decides the line of a hit where it can: true stops the scan (the file is done, or ICU failed).
bool GrepSearcher::decide(std::size_t end) {
  Scan& s = scan_;
  s.decided = true;
  if (s.exact) {
    addLine(s.lineStart, s.lineEnd);
    return s.done;
  }
  if (outOfTime()) return true;
  const std::string_view line = s.text.substr(s.lineStart, s.lineEnd - s.lineStart);
  const GrepPrefilter& prefilter = scanner_->prefilter();
  if (!s.asciiFile && prefilter.asciiExact() && isASCII(line)) {
    if (scanner_->asciiLineMatches(line)) addLine(s.lineStart, s.lineEnd);
    return s.done;
  }
  // A line of ASCII in a file with other characters: the starts an automaton of ASCII lines names.
  const bool pinned = prefilter.pinnedTellsStarts();
  if (!s.asciiFile && (pinned || prefilter.asciiTellsStarts()) && isASCII(line)) {
    auto found = matchesAtStarts(s.lineStart, line, pinned ? GrepPrefilter::Automaton::pinned
                                                           : GrepPrefilter::Automaton::ascii);
    if (!found) return failed(found.error());
    if (*found) addLine(s.lineStart, s.lineEnd);
    return s.done;
  }
  if (s.starts) {
    // However long the line: the automaton's hits are beginnings of matches, no window's ends.
    auto found = matchesAtStarts(s.lineStart, line, s.automaton);
    if (!found) return failed(found.error());
    if (*found) addLine(s.lineStart, s.lineEnd);
    return s.done;
  }
  if (line.size() <= kLongLine || scanner_->prefilter().confirmsWholeLines()) {
    auto found = matcher_.matchesIn(s.lineStart, s.lineEnd);
    if (!found) return failed(found.error());
    if (*found) addLine(s.lineStart, s.lineEnd);
    return s.done;
  }
  s.decided = false;
  return inWindow(end);
}

// ICU on a line of ASCII (at `start` in the text), tried only at the starts the automaton's branches name.
std::expected<bool, RegexError> GrepSearcher::matchesAtStarts(std::size_t start, std::string_view line,
                                                              GrepPrefilter::Automaton automaton) {
  const std::bitset<128> first = scanner_->startsIn(line, automaton);
  starts_.clear();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (first.test(static_cast<unsigned char>(line[i]) & 0x7F)) starts_.push_back(start + i);
  }
  return matcher_.matchesStartingAt(start, start + line.size(), starts_);
}

// A hit in a long line: ICU searches the starts from the window's start up to the hit, but only once the
// window has grown to twice what it last searched (the rest waits for the line's last hit), so that a
// line of many hits costs ICU a few passes over it, not one a hit.
bool GrepSearcher::inWindow(std::size_t end) {
  Scan& s = scan_;
  if (end - s.windowFrom < 2 * (s.tried - s.windowFrom) + kLeastWindow) {
    s.pending = end;
    return false;
  }
  s.pending.reset();
  auto window = matcher_.matchesInWindow(s.lineStart, s.lineEnd, s.windowFrom, end);
  if (!window) return failed(window.error());
  s.tried = end;
  if (window->found) {
    addLine(s.lineStart, s.lineEnd);
    s.decided = true;
    return s.done;
  }
  // No start up to `end` can match when the search never needed to look past it.
  if (!window->hitEnd) s.windowFrom = s.tried = end;
  return false;
}

// The window of a long line up to its last hit, once the automaton has gone past the line; false when
// the scan is to stop.
bool GrepSearcher::finishLine() {
  Scan& s = scan_;
  const std::size_t end = *s.pending;
  s.pending.reset();
  auto window = matcher_.matchesInWindow(s.lineStart, s.lineEnd, s.windowFrom, end);
  if (!window) return !failed(window.error());
  if (window->found) addLine(s.lineStart, s.lineEnd);
  return !s.done;
}

// Ends the scan on ICU's failure: out of time, stopped, or failed.
bool GrepSearcher::failed(const RegexError& error) {
  if (error.kind == RegexError::Kind::timeLimit) {
    scan_.timedOut = true;
  } else {
    scan_.error = failure(error);
  }
  return true;
}

// Whether the file's time has run out, or the search was stopped (an error then).
bool GrepSearcher::outOfTime() {
  if (stop_.stop_requested()) {
    scan_.error = std::string(search_messages::cancelled);
    return true;
  }
  if (limit_.count() <= 0 || Clock::system().monotonic() < scan_.deadline) return false;
  scan_.timedOut = true;
  return true;
}

// A matching line: counted, and written out in content mode.
void GrepSearcher::addLine(std::size_t start, std::size_t end) {
  ++matches_;
  if (mode_ == Mode::filesWithMatches) {
    scan_.done = true;
    return;
  }
  if (mode_ != Mode::content) return;
  const std::string_view text = scan_.text;
  scan_.number += countLineFeeds(text.data() + scan_.counted, text.data() + start);
  scan_.counted = start;
  // "\n  <number>: <line>", written in one step.
  char digits[24];
  const std::size_t digitCount =
      numbers_ ? static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, scan_.number).ptr - digits)
               : 0;
  const std::size_t length = end - start;
  std::string& into = *into_;
  const std::size_t before = into.size();
  const std::size_t after = before + 3 + (numbers_ ? digitCount + 2 : 0) + length;
  growing_text::reserveFor(into, after);
  into.resize_and_overwrite(after, [&](char* out, std::size_t size) {
    out += before;
    std::memcpy(out, "\n  ", 3);
    out += 3;
    if (numbers_) {
      std::memcpy(out, digits, digitCount);
      std::memcpy(out + digitCount, ": ", 2);
      out += digitCount + 2;
    }
    std::memcpy(out, text.data() + start, length);
    return size;
  });
}

std::string GrepSearcher::failure(const RegexError& error) const {
  if (error.kind == RegexError::Kind::cancelled) return std::string(search_messages::cancelled);
  return search_messages::patternFailed(printable(label_), error.describe());
}

}  // namespace quv
