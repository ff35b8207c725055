#include "core/status/status_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings/build_info.h"
#include "engine/base/isotime.h"
#include "support/scoped_locale.h"

namespace quv {
namespace {

using Row = StatusReport::Row;
using Check = StatusReport::Check;

StatusReport::StatusInput plainInput() {
  return {.sessionID = "s-1", .sandbox = "workspace-write", .version = "1.0.0", .path = "/p"};
}

WallTime failureInstant() { return *isotime::parse("2026-01-02T15:04:05Z"); }

std::vector<Row> expectedPlainRows() {
  return {{"세션", "s-1"},
          {"로그인", "로그인하지 않음"},
          {"모델", "없음"},
          {"이미지", "모름 (보내 봄)"},
          {"모드", "default mode"},
          {"시작 모드", "기본"},
          {"샌드박스", "workspace-write"},
          {"컨텍스트", "0 토큰 (모델 컨텍스트 크기 모름)"},
          {"MCP", "없음"},
          {"하위 에이전트", "없음"},
          {"권한 판정", "기록 없음"},
          {"버전", "1.0.0"},
          {"폴더", "/p"}};
}

// The value of the row with `label` in the rows of `input`.
std::string value(const StatusReport::StatusInput& input, std::string_view label) {
  for (const Row& row : StatusReport::status(input)) {
    if (row.label == label) return row.value;
  }
  return "<no row>";
}

struct ValueCase {
  std::string label;
  StatusReport::StatusInput input;
  std::string expected;
};

std::vector<ValueCase> valueCases() {
  auto with = [](auto edit) {
    StatusReport::StatusInput input = plainInput();
    edit(input);
    return input;
  };
  return {
      {"로그인", with([](auto& i) { i.account = "개인 계정 · kim"; }), "개인 계정 · kim"},
      {"모델", with([](auto& i) { i.model = "claude-x"; }), "claude-x"},
      {"모델", with([](auto& i) { i.model = "claude-x", i.modelSource = "설정"; }), "claude-x (설정)"},
      {"이미지", with([](auto& i) { i.vision = true; }), "받음"},
      {"이미지", with([](auto& i) { i.vision = false; }), "받지 않음 (이미지가 붙은 메시지는 보내지 않음)"},
      {"모드", with([](auto& i) { i.mode = PermissionMode::acceptEdits; }), "edits mode"},
      {"모드", with([](auto& i) { i.mode = PermissionMode::plan; }), "plan mode"},
      {"모드", with([](auto& i) { i.mode = PermissionMode::autoMode; }), "auto mode"},
      {"모드", with([](auto& i) { i.mode = PermissionMode::bypassPermissions; }), "yolo mode"},
      {"시작 모드", with([](auto& i) { i.startModeLayer = SettingsLayer::user; }), "사용자 설정"},
      {"시작 모드", with([](auto& i) { i.startModeLayer = SettingsLayer::project; }), "프로젝트 설정"},
      {"시작 모드", with([](auto& i) { i.startModeLayer = SettingsLayer::local; }), "프로젝트 로컬 설정"},
      {"시작 모드", with([](auto& i) { i.startModeLayer = SettingsLayer::managed; }), "관리자 설정"},
      {"컨텍스트", with([](auto& i) { i.contextTokens = 1'234, i.window = 0; }), "1,234 토큰 (모델 컨텍스트 크기 모름)"},
      {"컨텍스트", with([](auto& i) { i.contextTokens = 1'234, i.window = -5; }),
       "1,234 토큰 (모델 컨텍스트 크기 모름)"},
      {"컨텍스트", with([](auto& i) { i.contextTokens = 1'234, i.window = 200'000; }), "1,234 / 200,000 토큰 (1%)"},
      {"컨텍스트", with([](auto& i) { i.contextTokens = 999, i.window = 2'000; }), "999 / 2,000 토큰 (50%)"},
      {"MCP", with([](auto& i) { i.mcp = {3, 2}; }), "서버 3개, 연결 2개"},
      {"MCP", with([](auto& i) { i.mcp = {0, 0}; }), "없음"},
      {"하위 에이전트", with([](auto& i) { i.agents = 12'000; }), "12000개 정의"},
  };
}

void expectStatusRows() {
  EXPECT_EQ(StatusReport::status(plainInput()), expectedPlainRows());
  for (const ValueCase& c : valueCases()) EXPECT_EQ(value(c.input, c.label), c.expected) << c.label;
}

TEST(StatusReport, StatusRows) {
  expectStatusRows();
  StatusReport::StatusInput full = plainInput();
  full.persona = "reviewer";
  full.dispatch = "켜짐";
  full.lsp = "clangd 준비";
  std::vector<Row> rows = expectedPlainRows();
  rows.insert(rows.begin() + 9, {{"페르소나", "reviewer"}, {"dispatch", "켜짐"}});
  rows.insert(rows.begin() + 13, Row{"LSP 진단", "clangd 준비"});
  EXPECT_EQ(StatusReport::status(full), rows);
}

TEST(StatusReport, LoginLine) {
  QuvSession session;
  EXPECT_EQ(StatusReport::login("개인", nullptr), "개인 계정");
  EXPECT_EQ(StatusReport::login("개인", &session), "개인 계정");
  session.user = "kim";
  EXPECT_EQ(StatusReport::login("개인", &session), "개인 계정 · kim");
  session.profile = QuvUserProfile{};  // a profile without a name falls back to the user
  EXPECT_EQ(StatusReport::login("개인", &session), "개인 계정 · kim");
  session.profile = QuvUserProfile{.username = "kim", .displayName = "Kim Lee"};
  EXPECT_EQ(StatusReport::login("조직", &session), "조직 계정 · Kim Lee (kim)");
}

StatusReport::DoctorInput healthy() {
  return {.signedIn = "Kim",
          .model = "claude-x",
          .dataFolder = "/home/u/.local/share/quv-mac",
          .dataFolderWritable = true,
          .git = "git version 2.39.5",
          .sandbox = {true, ""},
          .system = "Linux 6.1"};
}

std::vector<Check> healthyChecks() {
  return {{true, "로그인 (Kim)"},
          {true, "모델 claude-x 호출 준비"},
          {true, "데이터 폴더 쓰기 (/home/u/.local/share/quv-mac)"},
          {true, "git (git version 2.39.5)"},
          {true, "샌드박스 (bwrap)"},
          {true, "시스템 Linux 6.1"}};
}

void expectDoctor() {
  EXPECT_EQ(StatusReport::doctor(healthy(), "UTC"), healthyChecks());

  StatusReport::DoctorInput sick = healthy();
  sick.signedIn.reset();
  sick.modelProblem = "키가 없습니다";
  sick.dataFolderWritable = false;
  sick.git.reset();
  sick.sandbox = {false, "bwrap not found"};
  sick.mcpFailures = {"a: 연결 실패", "b: 시간 초과"};
  sick.settingsProblems = {"user: 읽을 수 없음"};
  sick.hooksProblem = "잘못된 형식";
  sick.lspProblem = "LSP 서버 없음";
  sick.agentsProblem = "에이전트 파일 오류";
  sick.telemetry = TelemetryStats{.route = "Langfuse", .sent = 12, .dropped = 1, .lastFailure = failureInstant()};
  const std::vector<Check> expected = {{false, "로그인: 계정 메뉴에서 로그인하세요"},
                                       {false, "모델 claude-x: 키가 없습니다"},
                                       {false, "데이터 폴더 쓰기 (/home/u/.local/share/quv-mac)"},
                                       {false, "git: 없음 (sudo apt install git으로 설치)"},
                                       {false, "샌드박스: bwrap not found. 명령이 격리 없이 실행됩니다"},
                                       {false, "MCP a: 연결 실패"},
                                       {false, "MCP b: 시간 초과"},
                                       {false, "설정: user: 읽을 수 없음"},
                                       {false, "hooks: 잘못된 형식"},
                                       {false, "LSP 서버 없음"},
                                       {false, "에이전트 파일 오류"},
                                       {true, "시스템 Linux 6.1"},
                                       {false, "사용 기록(Langfuse): 보냄 12, 버림 1, 마지막 실패 00:04:05"}};
  EXPECT_EQ(StatusReport::doctor(sick, "Asia/Seoul"), expected);

  StatusReport::DoctorInput noModel = healthy();
  noModel.model.reset();
  noModel.modelProblem = "ignored without a model";
  EXPECT_EQ(StatusReport::doctor(noModel, "UTC")[1], (Check{false, "모델: 쓸 수 있는 모델이 없습니다"}));
}

TEST(StatusReport, DoctorChecks) { expectDoctor(); }

TEST(TelemetryStats, RecordAndCheck) {
  TelemetryStats stats{.route = "Langfuse"};
  stats.record(12, true, failureInstant());
  EXPECT_EQ(stats.check("Asia/Seoul"), (ReportCheck{true, "사용 기록(Langfuse): 보냄 12, 버림 0"}));
  EXPECT_FALSE(stats.lastFailure);
  stats.record(1, false, failureInstant());
  EXPECT_EQ(stats.check("Asia/Seoul"),
            (ReportCheck{false, "사용 기록(Langfuse): 보냄 12, 버림 1, 마지막 실패 00:04:05"}));
  EXPECT_EQ(stats.check("UTC").text, "사용 기록(Langfuse): 보냄 12, 버림 1, 마지막 실패 15:04:05");

  EXPECT_EQ((TelemetryStats{}.check("UTC")), (ReportCheck{true, "사용 기록: 보내지 않음"}));
  EXPECT_FALSE(TelemetryStats{}.on());
  EXPECT_EQ((TelemetryStats{.problem = "키가 없습니다"}.check("UTC")),
            (ReportCheck{false, "사용 기록: 보내지 않음 — 키가 없습니다"}));
}

TEST(StatusReport, MemoryRows) {
  EXPECT_EQ(StatusReport::memory({}, std::nullopt),
            (std::vector<Row>{{"지침 파일", "없음 (사용자 지침, 저장소 맨 위에서 폴더까지의 AGENTS.md·QUV.md)"}}));
  EXPECT_EQ(StatusReport::memory({{"/p/AGENTS.md", 12'345}, {"/p/QUV.md", 0}},
                                 StatusReport::AutoMemory{false, 3, "/m/projects/-p"}),
            (std::vector<Row>{{"지침 파일", "/p/AGENTS.md (12,345바이트)"},
                              {"지침 파일", "/p/QUV.md (0바이트)"},
                              {"자동 메모리", "꺼짐, 요약 3개"},
                              {"메모리 폴더", "/m/projects/-p"},
                              {"메모리 목록", "/m/projects/-p/MEMORY.md"}}));
}

struct VersionCase {
  std::string name;
  std::optional<InfoDictionary> info;
  std::string version;
  StatusReport::BundleLines lines;
};

std::vector<VersionCase> versionCases() {
  const InfoDictionary full{{"CFBundleShortVersionString", "1.4.2"},
                            {"CFBundleVersion", "57"},
                            {"QuvDesktopCommit", "3f2a9c1"},
                            {"QuvDesktopBuildDate", "2025-06-01"},
                            {"QuvDesktopInstitution", "lab-1"}};
  return {
      {"no dictionary", std::nullopt, "0.0.0-dev", {"0.0.0-dev", std::nullopt, std::nullopt}},
      {"full", full, "1.4.2 (commit 3f2a9c1, 2025-06-01, 빌드 57, institution lab-1)",
       {"1.4.2", "57", "commit 3f2a9c1, 2025-06-01, institution lab-1"}},
      {"empty texts and other kinds count as missing",
       InfoDictionary{{"CFBundleShortVersionString", 2}, {"QuvDesktopCommit", ""}, {"CFBundleVersion", true},
                      {"QuvDesktopBuildDate", "2025-06-01"}},
       "0.0.0-dev (2025-06-01)", {"0.0.0-dev", std::nullopt, "2025-06-01"}},
      {"an institution with a space", InfoDictionary{{"CFBundleShortVersionString", "2.0.0"},
                                                     {"QuvDesktopInstitution", "lab 1"}},
       "2.0.0 (institution <invalid>)", {"2.0.0", std::nullopt, "institution <invalid>"}},
      {"a part that ends with a space is left out",
       InfoDictionary{{"CFBundleShortVersionString", "2.0.0"}, {"QuvDesktopBuildDate", "2025 "},
                      {"CFBundleVersion", "9"}},
       "2.0.0 (빌드 9)", {"2.0.0", "9", std::nullopt}},
  };
}

void expectVersions() {
  for (const VersionCase& c : versionCases()) {
    EXPECT_EQ(StatusReport::bundleVersion(c.info), c.version) << c.name;
    EXPECT_EQ(StatusReport::bundleLines(c.info), c.lines) << c.name;
  }
  EXPECT_EQ(StatusReport::version("1.0.0", "", std::nullopt, "", ""), "1.0.0");
}

TEST(StatusReport, VersionTexts) {
  expectVersions();
  // This build's own dictionary always holds its version.
  const auto found = build_info::dictionary().find("CFBundleShortVersionString");
  ASSERT_NE(found, build_info::dictionary().end());
  const std::string* own = found->second.asString();
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(StatusReport::bundleVersion().starts_with(*own));
  EXPECT_EQ(StatusReport::bundleLines().version, *own);
}

TEST(StatusReport, PlainText) {
  EXPECT_EQ(StatusReport::text({}, {}, {}), "상태\n진단\n지침과 메모리\n");

  StatusReport::StatusInput input = plainInput();
  input.persona = "reviewer";
  StatusReport::DoctorInput doctor = healthy();
  doctor.git.reset();
  const std::string text =
      StatusReport::text(StatusReport::status(input), StatusReport::doctor(doctor, "UTC"),
                         StatusReport::memory({{"/p/AGENTS.md", 1'024}}, StatusReport::AutoMemory{true, 2, "/m"}));
  std::ifstream golden(QUV_SOURCE_DIR "/tests/core/status/fixtures/status_report.txt", std::ios::binary);
  ASSERT_TRUE(golden);
  std::ostringstream expected;
  expected << golden.rdbuf();
  EXPECT_EQ(text, expected.str());
}

TEST(StatusReport, TextsIgnoreTheProcessLocale) {
  test::ScopedLocale german("de_DE.UTF-8");
  ASSERT_TRUE(german.ok()) << "scripts/setup generates the de_DE.UTF-8 locale";
  expectStatusRows();
  expectDoctor();
  expectVersions();
}

}  // namespace
}  // namespace quv
