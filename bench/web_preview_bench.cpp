// The server-address scan that runs over every Bash output, next to a bare ICU RegexMatcher with the same
// pattern over the same text (ICU is the engine behind it, so the difference is our wrapping: the compiled
// pattern cache, the time limit, the clean-up of the found address). Input: a build log of about 1 MiB
// whose only address is on its last line. Target: within 1.5x of bare ICU.
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/status/web_preview.h"
#include "paired_runs.h"

namespace {

std::string buildLog() {
  std::string log;
  for (int i = 0; log.size() < (1u << 20); ++i) {
    log += fmt::format("[{:3}%] Building CXX object src/engine/area{}/CMakeFiles/unit_{}.dir/file_{}.cpp.o\n",
                       i % 100, i % 17, i % 31, i);
  }
  log += "  VITE v5.0.0  ready in 312 ms\n  ➜  Local:   http://0.0.0.0:5173/\n";
  return log;
}

}  // namespace

int main() {
  const std::string log = buildLog();
  const std::string pattern =
      R"(https?://(localhost|127\.0\.0\.1|0\.0\.0\.0|\[::1\]):([0-9]{2,5})(/[^\s"'<>)\]]*)?)";
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), UREGEX_CASE_INSENSITIVE, status));
  if (U_FAILURE(status)) return 1;

  std::optional<std::string> ours;
  bool found = false;
  const auto medians = quv::bench::pairedMedians(
      15, [&] { ours = quv::web_preview::localServer(log); },
      [&] {
        UErrorCode s = U_ZERO_ERROR;
        UText* text = utext_openUTF8(nullptr, log.data(), static_cast<int64_t>(log.size()), &s);
        std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(s));
        matcher->reset(text);
        found = matcher->find(s);
        utext_close(text);
      });
  fmt::print("input: {} bytes of build log, the address on the last line\n", log.size());
  fmt::print("  localServer       {:8.5f} s  ({})\n", medians.ours, ours.value_or("nothing"));
  fmt::print("  bare ICU matcher  {:8.5f} s  ({})\n", medians.reference, found ? "found" : "nothing");
  fmt::print("  ratio localServer / ICU: {:.2f}  (target: at most 1.5)\n", medians.ratio);
  return ours && found ? 0 : 1;
}
