// Upgrade planning on small fixtures: the version rule, every row of the per-file table, the region
// replacement's byte keeping, prepare's stops and collected findings, and the preview text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/workflow/init/init_file_plan.h"
#include "engine/workflow/init/init_region.h"
#include "engine/workflow/setup/upgrade_plan.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using WorkflowInit::Action;
using WorkflowInit::File;
using namespace WorkflowSetupUpgrade;

const WorkflowRecord::Pack kApp{"t3",
                                "1.0.0+quv.2",
                                WorkflowInit::digest("p2"),
                                WorkflowInit::digest("c2"),
                                WorkflowInit::digest("d"),
                                std::string(40, 'a')};

WorkflowRecord installed() {
  WorkflowRecord rec;
  rec.pack = kApp;
  rec.pack.version = "1.0.0+quv.1";
  rec.pack.packDigest = WorkflowInit::digest("p1");
  rec.gitlabProject = "group/demo";
  rec.agents["AB01"] = {"dev.user", "2026-01-02T03:04:05Z"};
  return rec;
}

std::string block(std::string_view inner) { return WorkflowInit::regionBlock("t3", inner); }

TEST(UpgradeVersions, Compare) {
  struct Case {
    std::string a, b;
    std::optional<int> want;
  };
  const std::vector<Case> cases = {
      {"1.4.0+quv.3", "1.4.0+quv.12", -1},
      {"1.4.0+quv.12", "1.4.0+quv.3", 1},
      {"1.4.0+quv.007", "1.4.0+quv.7", 0},
      {"1.4.0+quv.+7", "1.4.0+quv.7", std::nullopt},
      {"1.4.0+quv.", "1.4.0+quv.7", std::nullopt},
      {"1.4+quv.3", "1.4+quv.3", std::nullopt},
      {"1.4.0.1+quv.3", "1.4.0+quv.3", std::nullopt},
      {"1.4.0", "1.4.0", std::nullopt},
      {"1.4.0+quv.3", "1.5.0+quv.1", std::nullopt},
      {"1.4.0+quv.3", "1.04.0+quv.3", std::nullopt},
      {"1.4.0+quv.9223372036854775807", "1.4.0+quv.1", 1},
      {"1.4.0+quv.9223372036854775808", "1.4.0+quv.1", std::nullopt},
      {"1.4.0+quv.7+quv.8", "1.4.0+quv.7", std::nullopt},
      {"1.\u0664.0+quv.3", "1.\u0664.0+quv.3", std::nullopt},  // ARABIC-INDIC DIGIT FOUR
      {"1..0+quv.3", "1..0+quv.3", std::nullopt},
      {"1.4.0+quv.-3", "1.4.0+quv.3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(UpgradeRegion, ReplaceKeepsBytesOutside) {
  const std::string head = "# Project\r\nintro\n";
  const std::string file = head + block("old\nlines\n") + "after\nno final lf";
  auto replaced = replaceRegion("t3", file, "new");
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(*replaced, head + block("new\n") + "after\nno final lf");

  auto emptied = replaceRegion("t3", file, "");
  ASSERT_TRUE(emptied.has_value());
  const auto markers = WorkflowInit::regionMarkers("t3");
  EXPECT_EQ(*emptied, head + markers.start + "\n" + markers.end + "\nafter\nno final lf");

  auto missing = replaceRegion("t3", "plain\n", "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, "agents_region_malformed");
  EXPECT_EQ(missing.error().message, "구역이 없다");
}

TEST(UpgradePlanFile, EveryRow) {
  const std::string oldText = "old\n", newText = "new\n", userText = "mine\n";
  struct Case {
    std::string name;
    std::optional<std::string> disk;     // the repository file, none: absent
    std::optional<std::string> recorded; // the recorded digest's text, none: no entry
    bool skipped = false;
    bool region = false;
    Action action;
    std::string note;
    std::optional<std::string> after;
    std::string entryDigestOf;
    bool entrySkipped;
  };
  const std::vector<Case> cases = {
      {"new file", std::nullopt, std::nullopt, false, false, Action::create, "새 판에 생긴 파일", newText, newText, false},
      {"new region file", std::nullopt, std::nullopt, false, true, Action::create, "새 판에 생긴 파일", block(newText),
       newText, false},
      {"deleted", std::nullopt, oldText, false, false, Action::skip, "지운 파일 — 다시 만들지 않는다", std::nullopt,
       oldText, true},
      {"region removed", "text only\n", oldText, false, true, Action::skip,
       "구역이 없다(지운 것으로 본다) — 다시 넣지 않는다", std::nullopt, oldText, true},
      {"region removed, no entry", "text only\n", std::nullopt, false, true, Action::skip,
       "구역이 없다(지운 것으로 본다) — 다시 넣지 않는다", std::nullopt, newText, true},
      {"already new, was skipped", newText, userText, true, false, Action::same, "", std::nullopt, newText, false},
      {"differs, no entry", userText, std::nullopt, false, false, Action::skip, "고친 파일 — 덮어쓰지 않는다",
       std::nullopt, newText, true},
      {"changed by the user", userText, oldText, false, false, Action::skip, "고친 파일 — 덮어쓰지 않는다",
       std::nullopt, oldText, true},
      {"untouched", oldText, oldText, false, false, Action::update, "손대지 않은 파일 — 새 판으로", newText, newText,
       false},
      {"skipped, now reverted to the recorded text", oldText, oldText, true, false, Action::update,
       "손대지 않은 파일 — 새 판으로", newText, newText, false},
      {"untouched region", "top\n" + block(oldText) + "tail", oldText, false, true, Action::update,
       "구역 내용을 새 판으로(구역 밖은 그대로)", "top\n" + block(newText) + "tail", newText, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = c.region ? "AGENTS.md" : "docs/a.md";
    if (c.disk) dir.write(path, *c.disk);
    WorkflowRecord rec = installed();
    if (c.recorded) rec.files[path] = {WorkflowInit::digest(*c.recorded), c.region, c.skipped};
    auto planned = planFile(dir.path(), rec, File{path, newText, c.region}, kApp);
    ASSERT_TRUE(planned.has_value()) << planned.error().message;
    const auto& [item, entry] = *planned;
    EXPECT_EQ(item.action, c.action);
    EXPECT_EQ(item.note, c.note);
    EXPECT_EQ(item.after, c.after);
    EXPECT_EQ(item.whole, c.disk);
    if (!c.disk) EXPECT_EQ(item.mode, c.action == Action::create ? 0644u : 0u);
    EXPECT_EQ(entry, (WorkflowRecord::File{WorkflowInit::digest(c.entryDigestOf), c.region, c.entrySkipped}));
    if (c.action == Action::skip) EXPECT_EQ(item.want, newText);
    if (c.action == Action::skip && c.disk && c.note == "고친 파일 — 덮어쓰지 않는다") EXPECT_EQ(item.before, userText);
  }
}

TEST(UpgradePlanFile, RegionDigestIsOfTheRegionText) {
  test::TempDir dir;
  dir.write("AGENTS.md", "outside changed by the user\n" + block("old\n"));
  WorkflowRecord rec = installed();
  rec.files["AGENTS.md"] = {WorkflowInit::digest("old\n"), true, false};
  auto planned = planFile(dir.path(), rec, File{"AGENTS.md", "new", true}, kApp);
  ASSERT_TRUE(planned.has_value());
  EXPECT_EQ(planned->first.action, Action::update);
  EXPECT_EQ(planned->first.before, "old\n");
  EXPECT_EQ(planned->first.after, "outside changed by the user\n" + block("new\n"));
  EXPECT_EQ(planned->second.digest, WorkflowInit::digest("new"));
}

class UpgradePrepare : public ::testing::Test {
 protected:
  test::TempDir dir;
  void record(const WorkflowRecord& rec) { dir.write(WorkflowRecord::path, rec.marshal()); }
};

TEST_F(UpgradePrepare, StopsOnTheRecord) {
  auto none = prepare(dir.path(), {}, kApp, std::nullopt);
  EXPECT_FALSE(none.prepared);
  EXPECT_EQ(none.result.findings.at(0).code, "workflow_not_initialized");

  struct Case {
    std::string name;
    WorkflowRecord::Pack recorded;
    std::string code;
    std::string message;
  };
  auto with = [](auto change) {
    WorkflowRecord::Pack p = installed().pack;
    change(p);
    return p;
  };
  const std::vector<Case> cases = {
      {"other pack", with([](auto& p) { p.name = "x9"; }), "pack_other",
       "이 저장소의 팩은 x9, 지금 앱은 t3다 — 다른 팩으로는 옮기지 않는다"},
      {"other release", with([](auto& p) { p.version = "1.1.0+quv.1"; }), "release_other",
       "1.1.0+quv.1 → 1.0.0+quv.2: 다른 원본 릴리스로 옮기는 upgrade는 아직 없다"},
      {"newer build", with([](auto& p) { p.version = "1.0.0+quv.3"; }), "downgrade",
       "이 저장소(1.0.0+quv.3)가 지금 앱의 팩(1.0.0+quv.2)보다 새 판이다 — 낮추지 않는다. 앱을 올린다"},
      {"same version, other digest", with([](auto& p) { p.version = "1.0.0+quv.2"; }), "pack_digest_differs",
       "판 이름은 같은데 팩 digest가 다르다 — 같은 판을 다시 만든 팩이라 판정하지 않는다"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkflowRecord rec = installed();
    rec.pack = c.recorded;
    record(rec);
    auto planned = prepare(dir.path(), {File{"a.md", "x", false}}, kApp, std::nullopt);
    EXPECT_FALSE(planned.prepared);
    EXPECT_EQ(planned.result.validator, "upgrade-plan");
    EXPECT_EQ(planned.result.status, WorkflowCheckResult::Status::blocked);
    EXPECT_EQ(planned.result.findings,
              (std::vector<WorkflowCheckFinding>{{c.code, ".quv/workflow.json", c.message}}));
  }

  WorkflowRecord current = installed();
  current.pack = kApp;
  record(current);
  auto same = prepare(dir.path(), {File{"a.md", "x", false}}, kApp, std::nullopt);
  ASSERT_TRUE(same.prepared);
  EXPECT_TRUE(same.prepared->current);
  EXPECT_TRUE(same.prepared->plan.items.empty());
  EXPECT_EQ(same.result, (WorkflowCheckResult{"upgrade-plan", WorkflowCheckResult::Status::passed, {}}));

  dir.write(WorkflowRecord::path, "{not json");
  EXPECT_EQ(prepare(dir.path(), {}, kApp, std::nullopt).result.findings.at(0).code, "workflow_record_unreadable");
}

TEST_F(UpgradePrepare, CollectsEveryFileFindingAndKeepsLinkTargetsClosed) {
  test::TempDir outside;
  outside.write("secret.md", "TOP SECRET\n");
  fs::create_directories(dir.path() / "docs");
  fs::create_symlink(outside.path() / "secret.md", dir.path() / "AGENTS.md");
  dir.write("docs/two.md", block("a") + block("b"));
  dir.write("docs/ok.md", "old\n");
  WorkflowRecord rec = installed();
  rec.files["docs/ok.md"] = {WorkflowInit::digest("old\n"), false, false};
  record(rec);
  auto planned = prepare(dir.path(),
                         {File{"AGENTS.md", "n", true}, File{"docs/ok.md", "new\n", false}, File{"docs/two.md", "n", true}},
                         kApp, std::nullopt);
  EXPECT_FALSE(planned.prepared);
  ASSERT_EQ(planned.result.findings.size(), 2u);
  EXPECT_EQ(planned.result.findings[0].code, "symlink_in_path");
  EXPECT_EQ(planned.result.findings[0].path, "AGENTS.md");
  EXPECT_EQ(planned.result.findings[0].message.find("TOP SECRET"), std::string::npos);
  EXPECT_EQ(planned.result.findings[1].code, "agents_region_malformed");
  EXPECT_EQ(planned.result.findings[1].path, "docs/two.md");
  EXPECT_TRUE(planned.result.findings[1].message.ends_with(" — 손대지 않는다")) << planned.result.findings[1].message;
}

TEST_F(UpgradePrepare, PlanDroppedRecordAndPreview) {
  dir.write("kept.md", "mine 1\nmine 2\nshared\n");
  dir.write("same.md", "same\n");
  dir.write("gone.md", "still here\n");
  dir.write("up.md", "old\n");
  WorkflowRecord rec = installed();
  rec.files["up.md"] = {WorkflowInit::digest("old\n"), false, false};
  rec.files["kept.md"] = {WorkflowInit::digest("old\n"), false, false};
  rec.files["gone.md"] = {WorkflowInit::digest("still here\n"), false, false};
  rec.files["deleted.md"] = {WorkflowInit::digest("x\n"), false, false};
  record(rec);
  const std::string recordBytes = rec.marshal();
  std::string many;
  for (int i = 0; i < 9; ++i) many += "token glpat-abcdefghijklmnopqrst" + std::to_string(i) + "\n";
  const std::vector<File> files = {File{"up.md", "new\n", false}, File{"new.md", "fresh\n", false},
                                   File{"same.md", "same\n", false}, File{"kept.md", "shared\n" + many, false},
                                   File{"deleted.md", "y\n", false}};
  JObject block;
  block.set("from", JV(std::string("upgrade")));
  auto planned = prepare(dir.path(), files, kApp, block);
  ASSERT_TRUE(planned.prepared) << planned.result.findings.at(0).message;
  const Prepared& p = *planned.prepared;
  EXPECT_EQ(p.from, "1.0.0+quv.1");
  EXPECT_EQ(p.to, "1.0.0+quv.2");
  EXPECT_EQ(p.dropped, std::vector<std::string>{"gone.md"});
  ASSERT_EQ(p.plan.items.size(), 6u);
  const auto& last = p.plan.items.back();
  EXPECT_EQ(last.path, ".quv/workflow.json");
  EXPECT_EQ(last.action, Action::update);
  EXPECT_EQ(last.mode, 0644u);
  EXPECT_EQ(last.whole, recordBytes);
  EXPECT_EQ(last.note, "설치 기록을 1.0.0+quv.2 기준으로 고친다");
  EXPECT_EQ(last.after, p.plan.record.marshal());
  EXPECT_EQ(p.plan.record.pack, kApp);
  EXPECT_FALSE(p.plan.record.files.contains("gone.md"));
  EXPECT_TRUE(p.plan.record.initialization.has_value());
  EXPECT_EQ(p.plan.record.agents, rec.agents);

  const std::vector<FileLine> rows = fileLines(p);
  EXPECT_EQ(rows[0], (FileLine{"up.md", "update", "손대지 않은 파일 — 새 판으로", 0, 0}));
  EXPECT_EQ(rows[3], (FileLine{"kept.md", "skip", "고친 파일 — 덮어쓰지 않는다", 9, 2}));
  EXPECT_EQ(rows[4], (FileLine{"deleted.md", "skip", "지운 파일 — 다시 만들지 않는다", 0, 0}));

  const std::string text = preview(p, "abc123", true);
  const std::string want =
      "미리보기 — upgrade 1.0.0+quv.1 → 1.0.0+quv.2 (되돌릴 리비전 abc123)\n"
      "  새 판으로 바꿈 (1):\n"
      "    up.md — 손대지 않은 파일 — 새 판으로\n"
      "  새로 만듦 (1):\n"
      "    new.md — 새 판에 생긴 파일\n"
      "  같아서 그대로 둠 (1):\n"
      "    same.md\n"
      "  건너뜀(덮어쓰지 않음) (2):\n"
      "    kept.md — 고친 파일 — 덮어쓰지 않는다\n"
      "      차이: 이 저장소 → 새 판, +9 -2줄\n";
  ASSERT_TRUE(text.starts_with(want)) << text;
  const std::string rest = text.substr(want.size());
  EXPECT_EQ(rest.find("glpat-abcdefghijklmnopqrst"), std::string::npos) << rest;
  EXPECT_NE(rest.find("        … 바뀐 줄 5개 더\n    deleted.md — 지운 파일 — 다시 만들지 않는다\n"
                      "  새 판에 없음 — 지우지 않고 기록에서만 뺌 (1):\n    gone.md\n"
                      "  .quv/workflow.json — 팩 판·파일 기준을 1.0.0+quv.2로\n"
                      "  초기화 기록이 없어 이 upgrade를 근거로 더한다(from: upgrade, copy-into-existing-target, "
                      "되돌릴 리비전 = 지금 HEAD, 초기화 Issue 없음)\n"
                      "  봉인(.agent-workflow/project.yaml·.agent-workflow/lock.yaml)은 그대로 둔다. git: "
                      "브랜치·인덱스·커밋은 건드리지 않는다\n"),
            std::string::npos)
      << rest;
  EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 6 + 7);
}

}  // namespace
}  // namespace quv::workflow
