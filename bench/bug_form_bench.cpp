// One keystroke's refresh of the bug report form (the secret hints of the title and body, and the counts
// line) on a body of 16,384 characters, beside ICU alone running the six secret patterns, compiled once,
// over the same text, and the hints alone beside the same; the counter "ratio" is our time over ICU's,
// "icu_ms" ICU's time per keystroke.
#include <benchmark/benchmark.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/sheets/bug_report_form.h"
#include "engine/base/text.h"
#include "engine/dispatch/bug_texts.h"
#include "side_by_side.h"

namespace {

// Prose of Korean and ASCII words and line breaks without a secret, so every pattern reads all of it.
std::string makeBody(std::size_t characters) {
  static const char* const pieces[] = {"버그가 ", "재현 순서는 ", "the window ", "opens twice ", "\n", "설정을 ",
                                       "바꾸면 ", "crash at 12:30 ", "다시 ", "error code 42 "};
  std::mt19937 rng(145);
  std::string out;
  while (quv::text::graphemeCount(out) < characters) out += pieces[rng() % std::size(pieces)];
  return std::string(quv::text::graphemePrefix(out, characters));
}

class IcuHints {
 public:
  IcuHints() {
    for (const auto& row : quv::bug_texts::secretHints) {
      UErrorCode status = U_ZERO_ERROR;
      UParseError parse;
      const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(
          icu::StringPiece(row.pattern.data(), static_cast<int32_t>(row.pattern.size())));
      patterns_.emplace_back(icu::RegexPattern::compile(pattern, row.ignoreCase ? UREGEX_CASE_INSENSITIVE : 0, parse, status));
    }
  }
  std::size_t found(const std::string& text) const {
    std::size_t hits = 0;
    for (const auto& pattern : patterns_) {
      UErrorCode status = U_ZERO_ERROR;
      UText utext = UTEXT_INITIALIZER;
      utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
      std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
      matcher->reset(&utext);
      hits += matcher->find(status) ? 1 : 0;
      utext_close(&utext);
    }
    return hits;
  }

 private:
  std::vector<std::unique_ptr<icu::RegexPattern>> patterns_;
};

void keystroke(benchmark::State& state) {
  const std::string title = "창을 두 번 열면 멈춥니다";
  const std::string body = makeBody(16384);
  const IcuHints icu;
  const auto totals = quv::bench::sideBySide(
      state,
      [&] {
        return quv::app::BugReportForm::hints(title, body).size() + quv::app::BugReportForm::counts(title, body).size();
      },
      [&] { return icu.found(title + "\n" + body); });
  state.counters["ratio"] = totals.ratio();
  state.counters["icu_ms"] = 1000 * totals.referenceSeconds / static_cast<double>(state.iterations());
}

void hintsAlone(benchmark::State& state) {
  const std::string text = "창을 두 번 열면 멈춥니다\n" + makeBody(16384);
  const IcuHints icu;
  const auto totals = quv::bench::sideBySide(
      state, [&] { return quv::BugTools::secretHints(text).size(); }, [&] { return icu.found(text); });
  state.counters["ratio"] = totals.ratio();
}

}  // namespace

BENCHMARK(hintsAlone)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(keystroke)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
