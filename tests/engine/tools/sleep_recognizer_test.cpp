/*
 * Runs tables of plain values through the bash_wait helpers; no shell is started and nothing
 * sleeps. Each command line goes to fixedSleep, which must return the argument of a long
 * foreground sleep or nothing. That argument is what refusal then quotes in its message, while
 * goDuration and gap are checked by themselves. The cases share no state, so their order does not
 * matter.
 */
#include "engine/tools/sleep_recognizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/tools/wait_poll.h"

namespace quv {
namespace {

struct SleepCase {
  std::string command;
  // The argument as written, unit included ("1m", not 60), or nullopt if the command may run.
  std::optional<std::string> refused;
};

class FixedSleep : public ::testing::TestWithParam<SleepCase> {};

TEST_P(FixedSleep, FindsOnlyForegroundWaitsOfTenSecondsOrMore) {
  EXPECT_EQ(bash_wait::fixedSleep(GetParam().command), GetParam().refused) << GetParam().command;
}

// The limit applies to the time, not the digits: 0.5m is 30 seconds and is refused, 9.5 is not.
// Each sleep is judged by itself, so "sleep 5; sleep 40" reports 40. A closing & exempts the sleep
// or the group it directly ends, but "sleep 30 & wait" is still reported.
INSTANTIATE_TEST_SUITE_P(
    Commands, FixedSleep,
    ::testing::Values(
        SleepCase{"sleep 10", "10"}, SleepCase{"sleep 9.5", std::nullopt}, SleepCase{"sleep 1m", "1m"},
        SleepCase{"sleep 0.5m", "0.5m"}, SleepCase{"sleep infinity", "infinity"},
        SleepCase{"cd x && sleep 15", "15"}, SleepCase{"(sleep 20)", "20"},
        SleepCase{"if true; then sleep 30; fi", "30"}, SleepCase{"sleep 30 & wait", "30"},
        SleepCase{"sleep 30 && echo hi &", "30"}, SleepCase{"sleep 30 &", std::nullopt},
        SleepCase{"(sleep 30; echo done) &", std::nullopt}, SleepCase{"echo 'sleep 30'", std::nullopt},
        SleepCase{"cat file.sleep", std::nullopt}, SleepCase{"/bin/sleep 30", std::nullopt},
        SleepCase{"timeout 5 sleep 30", std::nullopt}, SleepCase{"sleep $N", std::nullopt},
        // Quoting, escapes and redirections.
        SleepCase{"echo \"a \\\" sleep 30\"", std::nullopt}, SleepCase{"echo \\'; sleep 12", "12"},
        SleepCase{"sleep 30 2>&1", "30"}, SleepCase{"sleep 30 &> log", "30"}, SleepCase{"sleep 30 &>log &", std::nullopt},
        SleepCase{"sleep 5; sleep 40", "40"}, SleepCase{"sleep 3 30", std::nullopt}, SleepCase{"sleep 12.5x", "12"},
        SleepCase{"sleep 30x", std::nullopt}, SleepCase{"sleep1 30", std::nullopt}, SleepCase{"sleep", std::nullopt},
        SleepCase{"for i in 1; do sleep 11; done", "11"}, SleepCase{"undo sleep 30", std::nullopt},
        SleepCase{"{ sleep 30; } &", std::nullopt}, SleepCase{"x=$(sleep 30)", "30"}, SleepCase{"sleep 2h", "2h"},
        SleepCase{"echo 'unclosed sleep 30", std::nullopt},
        // Here-documents: bodies are text, not commands; the line after the delimiter is a command again.
        SleepCase{"cat <<EOF\nsleep 30\nEOF", std::nullopt}, SleepCase{"cat <<EOF\nsleep 1\nEOF\nsleep 30", "30"},
        SleepCase{"cat <<-'EOF'\n\tsleep 30\n\tEOF\nsleep 31", "31"},
        SleepCase{"cat <<\"A\" <<B\nsleep 30\nA\nsleep 31\nB\nsleep 32", "32"},
        SleepCase{"cat <<EOF\nsleep 30", std::nullopt}, SleepCase{"cat << 1x\nsleep 30", "30"},
        // An arithmetic shift and a here-string start no here-document.
        SleepCase{"echo $((y << z))\nsleep 30", "30"}, SleepCase{"cat <<< word\nsleep 30", "30"}));

TEST(SleepRefusal, QuotesTheArgument) {
  EXPECT_EQ(bash_wait::refusal("1m"),
            "refused a fixed wait (sleep 1m): it takes the whole time even when the work is done early. Re-run a "
            "check with until (a regular expression for its output) and interval_s instead: it stops as soon as the "
            "output matches. A sleep under 10s or one sent to the background (&) runs as usual");
}

TEST(WaitDurations, GoDurationTexts) {
  // Values under a second are given in whole milliseconds, so 0.9996 rounds to "1000ms" and does
  // not become "1s". Larger ones are rounded before they are split, which turns 59.9999 into
  // "1m0s". 3725.25 is 3600 + 120 + 5.25.
  const std::pair<double, const char*> cases[] = {
      {0, "0s"},        {-1, "0s"},        {0.0004, "0ms"},         {0.25, "250ms"},        {0.9996, "1000ms"},
      {59.9999, "1m0s"}, {3600, "1h0m0s"}, {1.5, "1.5s"},           {61.05, "1m1.05s"},     {120, "2m0s"},
      {600, "10m0s"},    {3725.25, "1h2m5.25s"}, {1.001, "1.001s"}, {1.02, "1.02s"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(bash_wait::goDuration(seconds), text) << seconds;
}

TEST(WaitDurations, GapIsClampedAndDefaults) {
  // A missing, zero or negative gap means the default of 10; a positive one is kept up to 300.
  EXPECT_EQ(bash_wait::gap(std::nullopt), 10);
  EXPECT_EQ(bash_wait::gap(0), 10);
  EXPECT_EQ(bash_wait::gap(-3), 10);
  EXPECT_EQ(bash_wait::gap(1), 1);
  EXPECT_EQ(bash_wait::gap(301), 300);
}

}  // namespace
}  // namespace quv
