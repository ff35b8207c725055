// ICU patterns read by the project's parser and translated for the automaton: whenever ICU compiles a
// pattern, every line ICU matches must be accepted by the prefilter's automata (the one of ASCII lines
// on those, and the pinned one), and where a translation says it is exact the two must agree line for
// line; where the pinned automaton names the characters a line's matches begin with, ICU's match begins
// with one.
// The input is a pattern, a line feed, and lines to search; its first byte picks the case-insensitive
// flag, and a second form builds the pattern from pieces of ICU syntax so that random bytes reach the
// interesting constructs.
#include <unicode/regex.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/text.h"
#include "engine/tools/grep_prefilter.h"

namespace {

constexpr std::string_view kPieces[] = {
    "a",  "s",   "t",    "f",   "i",     "k",    "S",   "\xC3\x9F", "\xEF\xAC\x81", "\xE2\x84\xAA", "\xC4\xB0",
    "\\w", "\\W", "\\d",  "\\s", "\\b",   "\\B",  ".",   "^",        "$",            "\\A",          "\\z",
    "\\Z", "[",   "]",    "^",   "-",     "&&",   "--",  "[:alpha:]", "\\p{L}",      "\\P{Lu}",      "(",
    ")",  "(?:", "(?i)", "(?-i)", "(?m)", "(?s)", "(?=", "(?!",      "(?<=",         "(?>",          "|",
    "*",  "+",   "?",    "{2}", "{1,3}", "{2,}", "*?",  "++",       "\\1",          "\\Q",          "\\E",
    "\\x{41}", "\\u00DF", "\\.", " ", "\xED\x95\x9C", "(?#c)", "\\R", "\\h", "e\xCC\x81", "_MAX",
};

bool icuMatches(icu::RegexMatcher& matcher, const std::string& line, bool& answered) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(line);
  matcher.reset(text);
  const bool found = matcher.find(status);
  answered = U_SUCCESS(status);
  return found;
}

struct AnyHit {
  static bool on(void* context, std::size_t) {
    *static_cast<bool*>(context) = true;
    return true;
  }
};

// Where an automaton names a line's starts, ICU's first match (just found) begins at one of them.
void startsCheck(icu::RegexMatcher& matcher, quv::GrepPrefilter::Scanner& scanner, const std::string& line,
                 quv::GrepPrefilter::Automaton automaton) {
  UErrorCode at = U_ZERO_ERROR;
  const int32_t first = matcher.start(at);
  const auto starts = scanner.startsIn(line, automaton);
  if (U_SUCCESS(at) && (first < 0 || static_cast<std::size_t>(first) >= line.size() ||
                        !starts.test(static_cast<unsigned char>(line[static_cast<std::size_t>(first)])))) {
    std::abort();
  }
}

void check(const std::string& pattern, bool caseInsensitive, std::string_view lines) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, where, status));
  if (U_FAILURE(status) || !compiled) return;
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
  if (U_FAILURE(status)) return;
  matcher->setTimeLimit(50, status);
  const auto prefilter = quv::GrepPrefilter::build(pattern, caseInsensitive, true);
  if (!prefilter) return;
  quv::GrepPrefilter::Scanner scanner(prefilter);
  const std::string text = quv::text::isValidUTF8(lines) ? std::string(lines) : quv::text::repairUTF8(lines);
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    bool answered = false;
    const bool icu = icuMatches(*matcher, line, answered);
    bool accepted = false;
    // Without the automaton of all lines (the engine refused every form of it), ICU alone decides.
    const bool wide = !prefilter->matchesNothing() && prefilter->hasWide();
    using Automaton = quv::GrepPrefilter::Automaton;
    if (wide && !scanner.scan(line, 0, Automaton::wide, &AnyHit::on, &accepted)) std::abort();
    if (answered && icu && (wide || prefilter->matchesNothing()) && !accepted) std::abort();  // a line lost
    if (answered && wide && prefilter->exact() && icu != accepted) std::abort();
    bool ascii = true;
    for (const char c : line) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (answered && ascii && prefilter->asciiMatchesNothing() && icu) std::abort();
    if (answered && ascii && prefilter->hasASCII()) {
      const bool asciiAccepted = scanner.asciiLineMatches(line);
      if (icu && !asciiAccepted) std::abort();  // a line lost by the automaton of ASCII lines
      if (prefilter->asciiExact() && asciiAccepted != icu) std::abort();
      if (icu && prefilter->asciiTellsStarts()) startsCheck(*matcher, scanner, line, Automaton::ascii);
    }
    if (answered && ascii && prefilter->pinnedReady()) {
      bool pinnedAccepted = false;
      if (!scanner.scan(line, 0, Automaton::pinned, &AnyHit::on, &pinnedAccepted)) std::abort();
      if (icu && !pinnedAccepted) std::abort();  // a line lost by the pinned automaton
      if (prefilter->pinnedExact() && pinnedAccepted != icu) std::abort();
      if (icu && prefilter->pinnedTellsStarts()) startsCheck(*matcher, scanner, line, Automaton::pinned);
    }
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const bool caseInsensitive = data[0] & 1;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t newline = rest.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view lines = rest.substr(newline + 1);
  check(std::string(rest.substr(0, newline)), caseInsensitive, lines);
  std::string built;
  for (std::size_t i = 0; i < newline && i < 64; ++i) built += kPieces[static_cast<unsigned char>(rest[i]) % std::size(kPieces)];
  check(built, caseInsensitive, lines);
  return 0;
}
