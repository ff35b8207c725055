/*
 * Pins the texts of the status line: number and duration forms, then the parts and tooltips built
 * from one input. In the cases here model, mode, context and token parts come first, and cost,
 * tasks, persona, turn and run time follow in that order when the input gives them. Functions
 * build both tables and two shared checks compare them, so the last test can repeat everything
 * under a German locale.
 */
#include "core/status/status_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/settings/mode_label.h"
#include "core/status/status_line_texts.h"
#include "support/scoped_locale.h"

namespace quv {
namespace {

// The two ends of the range matter because the smallest value has no positive counterpart in 64
// bits: negating it to format its digits would overflow.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// `got` is formatted when the table is built, not when it is compared, so a locale has to be in
// force before `numberForms` is called.
struct Form {
  std::string got;
  std::string expected;
};

// Evaluated anew on each call, so the same table can run under another process locale.
std::vector<Form> numberForms() {
  // Compact numbers keep one decimal below 100 of a unit and drop it when it is zero: 99,949 is
  // 99.9K, but 99,950 rounds up to 100K. Rounding can also change the unit, so 999,999 is 1M and
  // not 1000K. B is the largest unit, hence 1500B. Halves round up, as 1250 to 1.3K shows.
  return {
      {StatusLine::compact(0), "0"},
      {StatusLine::compact(999), "999"},
      {StatusLine::compact(1000), "1K"},
      {StatusLine::compact(1234), "1.2K"},
      {StatusLine::compact(1250), "1.3K"},
      {StatusLine::compact(2000), "2K"},
      {StatusLine::compact(99'949), "99.9K"},
      {StatusLine::compact(99'950), "100K"},
      {StatusLine::compact(123'456), "123K"},
      {StatusLine::compact(131'072), "131K"},
      {StatusLine::compact(999'499), "999K"},
      {StatusLine::compact(999'999), "1M"},
      {StatusLine::compact(1'500'000), "1.5M"},
      {StatusLine::compact(2'000'000'000), "2B"},
      {StatusLine::compact(1'500'000'000'000), "1500B"},
      {StatusLine::compact(-7), "-7"},
      {StatusLine::compact(-1500), "-1.5K"},
      {StatusLine::compact(kMax), "9223372037B"},
      {StatusLine::compact(kMin), "-9223372037B"},
      {StatusLine::exact(0), "0"},
      {StatusLine::exact(999), "999"},
      {StatusLine::exact(1000), "1,000"},
      {StatusLine::exact(12'345), "12,345"},
      {StatusLine::exact(-1234), "-1,234"},
      {StatusLine::exact(-999), "-999"},
      {StatusLine::exact(kMax), "9,223,372,036,854,775,807"},
      {StatusLine::exact(kMin), "-9,223,372,036,854,775,808"},
      {StatusLine::duration(4.2), "4.2s"},
      {StatusLine::duration(0), "0.0s"},
      {StatusLine::duration(59.9999), "60.0s"},
      {StatusLine::duration(60), "1m 0s"},
      {StatusLine::duration(125), "2m 5s"},
      {StatusLine::duration(3599.999), "59m 59s"},
      {StatusLine::duration(3642), "1h 0m 42s"},
      {StatusLine::duration(std::nan("")), "0.0s"},
      {StatusLine::duration(HUGE_VAL), "2562047788015h 12m 55s"},
      {StatusLine::context(24'500, 200'000), "12% 24.5K/200K"},
      {StatusLine::context(1000, 2000 * 4 / 3), "38% 1K/2.7K"},
      {StatusLine::context(500, std::nullopt), "500 tok"},
      {StatusLine::context(500, 0), "500 tok"},
      {StatusLine::context(500, -1), "500 tok"},
      {StatusLine::shortestDecimal(3), "3.0"},
      {StatusLine::shortestDecimal(0.25), "0.25"},
      {StatusLine::shortestDecimal(0.1), "0.1"},
      {StatusLine::shortestDecimal(1e21), "1e+21"},
  };
}

void expectForms(const std::vector<Form>& forms) {
  // Goes on after a mismatch; the row number finds the entry, counted from 0.
  for (std::size_t i = 0; i < forms.size(); ++i) EXPECT_EQ(forms[i].got, forms[i].expected) << "row " << i;
}

// Below a minute durations round to a tenth, so 59.9999 gives "60.0s"; from a minute on fractions
// are dropped, so 3599.999 stays at 59m 59s. Infinity is capped at the largest 64-bit count of
// milliseconds, which gives the odd number of hours. For context, 2000 * 4 / 3 is 2666 in whole
// numbers, and 1000 of that is 37.5%, shown as 38%. A missing, zero or negative window leaves just
// the token count.
TEST(StatusLine, NumberAndDurationForms) { expectForms(numberForms()); }

std::string help(PermissionMode mode) { return std::string(mode_label::summary(mode)); }

// The point for an unknown window comes from 131,072 tokens: 85% of that is 111,411.2, cut to
// 111,411.
constexpr std::string_view kNoWindowHelp =
    "지금 대화의 크기(추정). 모델의 컨텍스트 크기는 모릅니다. 자동 압축: 111,411 토큰에서 (모르는 컨텍스트 크기를 "
    "131K로 보고 85%). 누르면 자세히 봅니다";

struct LineCase {
  std::string name;
  StatusLine::Input input;
  std::vector<std::string> texts;                    // every part's text, in order
  std::vector<std::pair<std::size_t, std::string>> helps;  // the tooltips worth checking, by part
};

std::vector<LineCase> lineCases() {
  // With prices of 3 and 0.25 per million tokens this costs 1 * 3 + 2 * 0.25, so $3.5000.
  const SessionUsage big{.total = {.inputTokens = 1'000'000, .outputTokens = 2'000'000}};
  // Sits exactly on the warning limit: 85% of 200,000 is 170,000, and nine tenths of that is
  // 153,000. One token less gives no warning. It also moves the share from 76% to 77%, since 76.5
  // rounds up.
  const SessionUsage near{.contextTokens = 153'000};
  return {
      {"nothing yet",
       {},
       {"모델 없음", "default mode", "ctx 0 tok", "\u21910 \u21930"},
       {{0, "이 세션의 모델"},
        {1, help(PermissionMode::defaultMode)},
        {2, std::string(kNoWindowHelp)},
        {3, "이 세션에서 쓴 토큰: 보낸 것(입력) 0, 받은 것(출력) 0. 누르면 자세히 봅니다"}}},
      {"yolo with a working sandbox",
       {.model = "m", .mode = PermissionMode::bypassPermissions, .sandbox = sandbox::Detection{true, ""}},
       {"m", "yolo mode \u26a0 \u00b7 sandbox off", "ctx 0 tok", "\u21910 \u21930"},
       {{1, help(PermissionMode::bypassPermissions) + "\n셸 명령 샌드박스: off (bypassPermissions)"}}},
      {"edits with a working sandbox",
       {.model = "m", .mode = PermissionMode::acceptEdits, .sandbox = sandbox::Detection{true, ""}},
       {"m", "edits mode \u00b7 sandbox on", "ctx 0 tok", "\u21910 \u21930"},
       {{1, help(PermissionMode::acceptEdits) + "\n셸 명령 샌드박스: workspace-write"}}},
      {"plan without a sandbox",
       {.model = "m", .mode = PermissionMode::plan, .sandbox = sandbox::Detection{false, "bwrap not found"}},
       {"m", "plan mode \u00b7 sandbox off", "ctx 0 tok", "\u21910 \u21930"},
       {{1, help(PermissionMode::plan) +
                "\n셸 명령 샌드박스: read-only \u2014 unavailable: bwrap not found (commands run without OS "
                "isolation)"}}},
      {"nine tenths of the point",
       {.usage = near, .contextWindow = 200'000},
       {"모델 없음", "default mode", "ctx 77% 153K/200K \u00b7 compact soon", "\u21910 \u21930"},
       {{2, "지금 대화의 크기(추정)와 모델의 컨텍스트 크기. 자동 압축: 170,000 토큰에서 (컨텍스트의 85%, "
            "autoCompact.threshold). 누르면 자세히 봅니다"}}},
      {"just below nine tenths",
       {.usage = {.contextTokens = 152'999}, .contextWindow = 200'000},
       {"모델 없음", "default mode", "ctx 76% 153K/200K", "\u21910 \u21930"},
       {}},
      {"a plan switched off",
       {.usage = near, .contextWindow = 200'000, .compact = CompactPlan{.enabled = false, .window = 200'000}},
       {"모델 없음", "default mode", "ctx 77% 153K/200K", "\u21910 \u21930"},
       {{2, "지금 대화의 크기(추정)와 모델의 컨텍스트 크기. 자동 압축: 꺼짐 (autoCompact.enabled = false). 수동 "
            "압축은 됩니다. 누르면 자세히 봅니다"}}},
      {"a stopped plan",
       {.usage = near, .contextWindow = 200'000, .compact = CompactPlan{.stopped = true, .window = 200'000}},
       {"모델 없음", "default mode", "ctx 77% 153K/200K", "\u21910 \u21930"},
       {}},
      {"a window of 0 reads as unknown but keeps the window wording",
       {.usage = {.contextTokens = 500}, .contextWindow = 0},
       {"모델 없음", "default mode", "ctx 500 tok", "\u21910 \u21930"},
       {{2, "지금 대화의 크기(추정)와 모델의 컨텍스트 크기. 자동 압축: 111,411 토큰에서 (모르는 컨텍스트 크기를 "
            "131K로 보고 85%). 누르면 자세히 봅니다"}}},
      {"the provider reports no cost",
       {.reportsCost = true},
       {"모델 없음", "default mode", "ctx 0 tok", "\u21910 \u21930", "\u2248$0.0000"},
       {{4, std::string(status_line_texts::estimateHelp)}}},
      {"the provider's own cost wins over a price",
       {.usage = {.total = {.costUSD = 1.23456}}, .pricing = ModelPricing{3, 0.25}, .reportsCost = true},
       {"모델 없음", "default mode", "ctx 0 tok", "\u21910 \u21930", "\u2248$1.2346"},
       {}},
      {"prices 3 and 0.25",
       {.usage = big, .pricing = ModelPricing{3, 0.25}},
       {"모델 없음", "default mode", "ctx 0 tok", "\u21911M \u21932M", "$3.5000"},
       {{3, "이 세션에서 쓴 토큰: 보낸 것(입력) 1,000,000, 받은 것(출력) 2,000,000. 누르면 자세히 봅니다"},
        {4, "이 세션의 예상 비용 (입력 $3.0, 출력 $0.25 / 100만 토큰)"}}},
      {"a run without a turn limit",
       {.turn = 3, .elapsed = 4.2},
       {"모델 없음", "default mode", "ctx 0 tok", "\u21910 \u21930", "turn 3", "run 4.2s"},
       {{4, "이번 실행의 모델 호출 수"}, {5, "이번 실행 시간"}}},
      {"tasks, persona and a limited run",
       {.turn = 3, .elapsed = 125, .tasks = 2, .maxTurns = 25, .persona = "reviewer"},
       {"모델 없음", "default mode", "ctx 0 tok", "\u21910 \u21930", "작업 2개", "persona reviewer", "turn 3/25",
        "run 2m 5s"},
       {{4, "이 세션에서 백그라운드로 도는 하위 에이전트 작업"},
        {5, "이 세션의 내장 페르소나(역할). /persona로 바꾸거나 끕니다"},
        {6, "이번 실행의 모델 호출 수 / 질문당 턴 상한(maxTurns)"}}},
  };
}

void expectLines(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    const StatusLine line(c.input);
    std::vector<std::string> texts;
    for (const StatusLine::Part& part : line.parts) texts.push_back(part.text);
    // Compares the whole list, so an extra, missing or misplaced part fails as well as a wrong
    // text.
    EXPECT_EQ(texts, c.texts) << c.name;
    for (const auto& [index, text] : c.helps) {
      // Guards the index below. ASSERT leaves this function at once, so the cases that follow are
      // not checked after such a failure.
      ASSERT_LT(index, line.parts.size()) << c.name;
      EXPECT_EQ(line.parts[index].help, text) << c.name << ", part " << index;
    }
  }
}

TEST(StatusLine, PartsTextsAndHelps) { expectLines(lineCases()); }

// German swaps the marks: a number formatted by locale would read "1,2K" for 1.2K and "12.345" for
// 12,345.
TEST(StatusLine, TextsIgnoreTheProcessLocale) {
  test::ScopedLocale german("de_DE.UTF-8");
  // Without the locale the test fails here, since going on would repeat the earlier checks and
  // prove nothing.
  ASSERT_TRUE(german.ok()) << "scripts/setup generates the de_DE.UTF-8 locale";
  expectForms(numberForms());
  expectLines(lineCases());
}

}  // namespace
}  // namespace quv
