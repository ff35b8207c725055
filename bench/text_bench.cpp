// UTF-8 repair and grapheme counting over a few MB of mixed text, each beside ICU doing the same job
// directly in the same iteration; the counter "ratio" is our time over ICU's (below 1 = faster).
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <memory>
#include <random>
#include <string>

#include "engine/base/text.h"
#include "icu_graphemes.h"
#include "side_by_side.h"

namespace {

// `mixedWithErrors` draws from the same pieces as `mixed` and adds ill-formed bytes now and then.
enum class Mix { mixed, ascii, mixedWithErrors };

// Prose-like text: ASCII words, Korean, accented Latin with combining marks, emoji sequences, CRLFs.
std::string makeText(Mix mix, std::size_t bytes) {
  // Each piece is complete, valid UTF-8. A hex escape swallows any hex digits after it, so a new
  // piece with a letter from a to f right behind an escape must split the literal.
  static const char* const mixedPieces[] = {
      "the quick brown fox ", "jumps over the lazy dog. ", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 ",
      "caf\xC3\xA9 ", "e\xCC\x81t\xC3\xA9 ", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ", "\r\n",
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 ", "\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7 ",
      "int main() { return 0; }\n"};
  static const char* const asciiPieces[] = {"the quick brown fox ", "jumps over the lazy dog. ", "\r\n",
                                            "int main() { return 0; }\n"};
  // The fixed seed gives the same text on every run, which keeps results comparable.
  std::mt19937 rng(42);
  std::string out;
  // The loop may overshoot by part of the last piece and an error; 64 spare bytes cover that
  // without a reallocation.
  out.reserve(bytes + 64);
  while (out.size() < bytes) {
    if (mix == Mix::ascii) {
      out += asciiPieces[rng() % std::size(asciiPieces)];
    } else {
      out += mixedPieces[rng() % std::size(mixedPieces)];
      // About one piece in 200 is followed by a byte that is never valid or by a three-byte
      // sequence cut short. No piece starts with a continuation byte, so the cut sequence stays
      // broken.
      if (mix == Mix::mixedWithErrors && rng() % 200 == 0) out += rng() % 2 ? "\xFF" : "\xE2\x82";
    }
  }
  return out;
}

template <typename Ours, typename Reference>
void compare(benchmark::State& state, const std::string& text, Ours ours, Reference reference) {
  const auto totals = quv::bench::sideBySide(state, [&] { return ours(text); }, [&] { return reference(text); });
  const double referenceSeconds = totals.referenceSeconds;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["ratio"] = totals.ratio();
  // Mean per iteration: 0.5 s over 100 iterations shows as 5 ms.
  state.counters["icu_ms"] = 1000 * referenceSeconds / static_cast<double>(state.iterations());
}

std::size_t icuRepair(const std::string& text) {
  // Static, so later runs reuse the memory instead of timing an allocation.
  static std::u16string buffer;
  // UTF-16 never needs more units than the UTF-8 had bytes; the extra one leaves room for the
  // terminator.
  buffer.resize(text.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(buffer.data(), static_cast<int32_t>(buffer.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  // This counts UTF-16 units, not bytes, so it is not comparable with our side's size.
  return static_cast<std::size_t>(length);
}

// 4,194,304 bytes, well within the int32_t lengths ICU takes.
constexpr std::size_t kSize = 4 << 20;

void repair(benchmark::State& state, Mix mix) {
  const std::string text = makeText(mix, kSize);
  compare(state, text, [](const std::string& t) { return quv::text::repairUTF8(t).size(); }, icuRepair);
}

void graphemes(benchmark::State& state, Mix mix) {
  const std::string text = makeText(mix, kSize);
  compare(state, text, [](const std::string& t) { return quv::text::graphemeCount(t); },
          [](const std::string& t) { return quv::bench::icuGraphemeCount(t); });
}

BENCHMARK_CAPTURE(repair, mixed, Mix::mixed)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repair, mixed_with_errors, Mix::mixedWithErrors)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repair, ascii, Mix::ascii)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(graphemes, mixed, Mix::mixed)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(graphemes, ascii, Mix::ascii)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
