/*
 * Checks when a conversation is compacted automatically and how the status report words it. A plan
 * is made from settings, window size, model size and failure count, and it yields the compaction
 * point, the limit given to the engine and a sentence about both. The report takes such a plan
 * together with usage, prices and instruction files and turns them into labelled rows. Both tables
 * are run by helper functions, so the locale test can repeat them unchanged.
 */
#include "core/status/context_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/status/compact_plan.h"
#include "core/status/status_line_texts.h"
#include "support/scoped_locale.h"

namespace quv {
namespace {

LoadedSettings autoCompact(JSONObject members) {
  return LoadedSettings{.merged = JSONObject{{"autoCompact", JSONValue(std::move(members))}}};
}

struct PlanCase {
  std::string name;
  LoadedSettings settings;
  // Both no value and 0 mean that the window size is unknown.
  std::optional<std::int64_t> window;
  std::int64_t failures = 0;
  std::optional<std::int64_t> modelTokens;
  std::int64_t point = 0;
  // The point is still computed when compaction is off or has stopped after failures. It is this
  // limit that becomes empty then.
  std::optional<std::int64_t> engineLimit;
  std::string info;
};

// The point is the threshold's share of the window, lowered by a smaller token size if there is
// one. A model size of 40,000 beats the settings' 50,000, but 300,000 can't lift the point above
// 170,000. An unknown window counts as 131,072: 85% of it is 111,411.2, cut to 111,411. With a
// size given and no window, the size alone decides.
std::vector<PlanCase> planCases() {
  const std::string at170k = "170,000 토큰에서 (컨텍스트의 85%, autoCompact.threshold)";
  return {
      {"empty settings", {}, 200'000, 0, std::nullopt, 170'000, 170'000, at170k},
      {"threshold above 1 ignored", autoCompact({{"threshold", 1.5}}), 200'000, 0, std::nullopt, 170'000, 170'000,
       at170k},
      {"threshold 0 ignored", autoCompact({{"threshold", 0}}), 200'000, 0, std::nullopt, 170'000, 170'000, at170k},
      {"threshold as text ignored", autoCompact({{"threshold", "0.5"}}), 200'000, 0, std::nullopt, 170'000, 170'000,
       at170k},
      {"threshold one half", autoCompact({{"threshold", 0.5}}), 200'000, 0, std::nullopt, 100'000, 100'000,
       "100,000 토큰에서 (컨텍스트의 50%, autoCompact.threshold)"},
      {"threshold rounds half away from zero", autoCompact({{"threshold", 0.125}}), 200'000, 0, std::nullopt,
       25'000, 25'000, "25,000 토큰에서 (컨텍스트의 13%, autoCompact.threshold)"},
      {"enabled given as text stays on", autoCompact({{"enabled", "false"}}), 200'000, 0, std::nullopt, 170'000,
       170'000, at170k},
      {"switched off", autoCompact({{"enabled", false}}), 200'000, 0, std::nullopt, 170'000, std::nullopt,
       "꺼짐 (autoCompact.enabled = false). 수동 압축은 됩니다"},
      {"settings size caps the point", autoCompact({{"tokens", 50'000}}), 200'000, 0, std::nullopt, 50'000, 50'000,
       "50,000 토큰에서 (autoCompact.tokens)"},
      {"model size wins over the settings size", autoCompact({{"tokens", 50'000}}), 200'000, 0, 40'000, 40'000,
       40'000, "40,000 토큰에서 (모델 auto_compact_tokens)"},
      {"a model size above the threshold's share", {}, 200'000, 0, 300'000, 170'000, 170'000, at170k},
      {"a model size of 0 leaves the settings size", autoCompact({{"tokens", 50'000}}), 200'000, 0, 0, 50'000,
       50'000, "50,000 토큰에서 (autoCompact.tokens)"},
      {"two failures keep it running", {}, 200'000, 2, std::nullopt, 170'000, 170'000, at170k},
      {"three failures stop it", {}, 200'000, 3, std::nullopt, 170'000, std::nullopt,
       "이 세션은 연속 3번 실패해 꺼졌습니다. 세션을 다시 열면 켜집니다. 수동 압축은 됩니다"},
      {"no window and no size", {}, std::nullopt, 0, std::nullopt, 111'411, 111'411,
       "111,411 토큰에서 (모르는 컨텍스트 크기를 131K로 보고 85%)"},
      {"no window and a threshold", autoCompact({{"threshold", 0.5}}), 0, 0, std::nullopt, 65'536, 65'536,
       "65,536 토큰에서 (모르는 컨텍스트 크기를 131K로 보고 50%)"},
      {"no window and a size", autoCompact({{"tokens", 90'000}}), std::nullopt, 0, std::nullopt, 90'000, 90'000,
       "90,000 토큰에서 (autoCompact.tokens)"},
  };
}

void expectPlans() {
  for (const PlanCase& c : planCases()) {
    const CompactPlan plan = CompactPlan::from(c.settings, c.window, c.failures, c.modelTokens);
    EXPECT_EQ(plan.point(), c.point) << c.name;
    EXPECT_EQ(plan.engineLimit(), c.engineLimit) << c.name;
    EXPECT_EQ(plan.info(), c.info) << c.name;
  }
}

TEST(CompactPlan, PointLimitAndInfo) { expectPlans(); }

TEST(CompactPlan, SoonFromNineTenthsOfThePoint) {
  const CompactPlan running = CompactPlan::from({}, 200'000, 0, std::nullopt);
  // The point is 170,000 and nine tenths of it is 153,000, which itself already counts as soon.
  EXPECT_FALSE(running.soon(152'999));
  EXPECT_TRUE(running.soon(153'000));
  // 1,001 × 9 ÷ 10 is 900.9, cut to 900: 900 tokens are already soon.
  const CompactPlan odd{.window = 200'000, .tokens = 1'001};
  EXPECT_TRUE(odd.soon(900));
  EXPECT_FALSE(odd.soon(899));

  // After three failures no token count is soon, since no automatic compaction will follow. The
  // same holds when it is switched off, although 199,999 is far past nine tenths of the point.
  EXPECT_FALSE(CompactPlan::from({}, 200'000, 3, std::nullopt).soon(std::numeric_limits<std::int64_t>::max()));
  EXPECT_FALSE(CompactPlan::from(autoCompact({{"enabled", false}}), 200'000, 0, std::nullopt).soon(199'999));
  // The largest size the settings can hold: nine tenths of it must not overflow.
  const CompactPlan huge{.tokens = std::numeric_limits<std::int64_t>::max()};
  // With no window the point is the largest int64 itself, so multiplying by 9 before dividing by
  // 10 would overflow. Dividing first here gives about eight tenths, just below the mark.
  EXPECT_FALSE(huge.soon(std::numeric_limits<std::int64_t>::max() / 10 * 8));
  EXPECT_TRUE(huge.soon(std::numeric_limits<std::int64_t>::max()));
}

struct ReportCase {
  std::string name;
  ContextReport::Input input;
  // Left empty, these rows are not compared, which lets a case look at usage alone.
  std::vector<ContextReport::Row> context;
  std::vector<ContextReport::Row> usage;
};

const std::string kSteps = ". 두 단계: 오래된 도구 출력을 지우고, 모자라면 요약";
// This text is built from kSteps, so it must stay below it: strings in one file are initialised in
// the order they are defined.
const std::string kAt170k = "170,000 토큰에서 (컨텍스트의 85%, autoCompact.threshold)" + kSteps;

// These are the rows for a session without tokens. Cases with token counts spell out their own.
std::vector<ContextReport::Row> usageRows(std::string cost, std::string model = "없음") {
  return {{"세션 사용량", "입력 0 / 출력 0 토큰"}, {"예상 비용", std::move(cost)}, {"모델", std::move(model)}};
}

std::vector<ReportCase> reportCases() {
  const CompactPlan plan{.window = 200'000};
  const std::string noPrice = "— (이 모델에는 가격 정보가 없습니다)";
  // The instruction estimate adds the sizes first and then divides by 4: 4,013 gives 1,003, where
  // cutting file by file would give 1,002. 160,001 tokens are past 153,000, so the extra "soon"
  // row appears. The priced case is 2 million at 3 plus 0.1 million at 15, or 7.5 dollars. A
  // reported cost wins over a price table, and without a memory value that row is left out.
  std::vector<ReportCase> cases = {
      {"no window",
       {.usage = {.contextTokens = 1'234}, .plan = CompactPlan{}},
       {{"컨텍스트 크기", "모름. 로그인 서버가 이 모델의 크기를 알려 주지 않았습니다"},
        {"대화", "1,234 토큰 (추정)"},
        {"지침", "없음"},
        {"자동 압축", "111,411 토큰에서 (모르는 컨텍스트 크기를 131K로 보고 85%)" + kSteps}},
       usageRows(noPrice)},
      {"memory on, instructions and soon",
       {.model = "claude",
        .window = 200'000,
        .usage = {.total = {.inputTokens = 12'345, .outputTokens = 678}, .contextTokens = 160'001},
        .instructions = {{"/p/AGENTS.md", 4'003}, {"/home/u/QUV.md", 10}},
        .plan = plan,
        .source = WindowSource::settings,
        .memory = ContextReport::Memory{true, 7}},
       {{"컨텍스트 크기", "200,000 토큰 (모델 표의 context_window)"},
        {"대화", "160,001 토큰 (컨텍스트의 80%, 추정)"},
        {"지침", "약 1,003 토큰, 파일 2개"},
        {"자동 메모리", "켜짐. 이 폴더의 세션 요약 7개, 새 세션 첫 메시지에 최근 20개 목록"},
        {"자동 압축", kAt170k},
        {"", "곧 자동 압축합니다 (압축 시점의 90%를 넘음)"}},
       {{"세션 사용량", "입력 12,345 / 출력 678 토큰"}, {"예상 비용", noPrice}, {"모델", "claude"}}},
      {"memory off, not soon",
       {.window = 200'000, .usage = {.contextTokens = 1'000}, .plan = plan,
        .memory = ContextReport::Memory{false, 7}},
       {{"컨텍스트 크기", "200,000 토큰 (로그인 서버의 모델 정보)"},
        {"대화", "1,000 토큰 (컨텍스트의 1%, 추정)"},
        {"지침", "없음"},
        {"자동 메모리", "꺼짐 (auto_memory.enabled)"},
        {"자동 압축", kAt170k}},
       usageRows(noPrice)},
      {"reported cost",
       {.window = 200'000, .usage = {.total = {.costUSD = 0.5}}, .plan = plan, .pricing = ModelPricing{3, 15},
        .reportsCost = true},
       {},
       usageRows("\u2248$0.5000 (" + std::string(status_line_texts::estimateHelp) + ")")},
      {"reported without a cost",
       {.window = 200'000, .plan = plan, .reportsCost = true},
       {},
       usageRows("\u2248$0.0000 (" + std::string(status_line_texts::estimateHelp) + ")")},
      {"priced",
       {.window = 200'000, .usage = {.total = {.inputTokens = 2'000'000, .outputTokens = 100'000}}, .plan = plan,
        .pricing = ModelPricing{3, 15}},
       {},
       {{"세션 사용량", "입력 2,000,000 / 출력 100,000 토큰"}, {"예상 비용", "$7.5000"}, {"모델", "없음"}}},
      {"own model without a price",
       {.window = 200'000, .plan = plan, .ownModel = true},
       {},
       usageRows("— (가격 정보가 없습니다. 설정의 모델 탭에서 이 모델의 가격(USD, 100만 토큰당)을 넣으세요)")},
  };
  // No source and the sign-in server share one text, so an unknown origin reads as the server's
  // model information.
  const std::vector<std::pair<std::optional<WindowSource>, std::string>> sources = {
      {std::nullopt, "로그인 서버의 모델 정보"},
      {WindowSource::settings, "모델 표의 context_window"},
      {WindowSource::signIn, "로그인 서버의 모델 정보"},
      {WindowSource::endpoint, "provider의 모델 목록"},
      {WindowSource::ollamaLoaded, "Ollama 서버, 불러온 모델이 쓰는 크기 (/api/ps)"},
      {WindowSource::ollamaModelfile, "Ollama 서버, Modelfile num_ctx (/api/show)"},
      {WindowSource::ollamaCloud, "Ollama 클라우드 모델의 최대 크기 (/api/show)"},
      {WindowSource::claudeCLI, "claude CLI의 기본 크기"},
  };
  for (const auto& [source, text] : sources) {
    // 85% of 8,192 is 6,963.2, which is cut to 6,963.
    cases.push_back({"source " + text,
                     {.window = 8'192, .plan = CompactPlan{.window = 8'192}, .source = source},
                     {{"컨텍스트 크기", "8,192 토큰 (" + text + ")"},
                      {"대화", "0 토큰 (컨텍스트의 0%, 추정)"},
                      {"지침", "없음"},
                      {"자동 압축", "6,963 토큰에서 (컨텍스트의 85%, autoCompact.threshold)" + kSteps}},
                     usageRows(noPrice)});
  }
  return cases;
}

void expectReports() {
  for (const ReportCase& c : reportCases()) {
    const ContextReport report(c.input);
    if (!c.context.empty()) {
      EXPECT_EQ(report.context, c.context) << c.name;
    }
    EXPECT_EQ(report.usage, c.usage) << c.name;
  }
}

TEST(ContextReport, ContextAndUsageRows) { expectReports(); }

// German formatting swaps the roles of comma and point, so a text built with the process locale
// would show 1.234 or 7,5000 and fail the same tables.
TEST(ContextReport, TextsIgnoreTheProcessLocale) {
  test::ScopedLocale german("de_DE.UTF-8");
  // A missing locale has to fail the test. Otherwise the tables would run again under the usual
  // locale and prove nothing.
  ASSERT_TRUE(german.ok()) << "scripts/setup generates the de_DE.UTF-8 locale";
  expectPlans();
  expectReports();
}

}  // namespace
}  // namespace quv
