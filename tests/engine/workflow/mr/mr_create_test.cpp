// Creating a merge request over a scripted platform: the outcome of each step, the target rules, the push hint
// of an unknown source branch, the preview, and the description file read only from inside the project.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/mr/mr_body_file.h"
#include "engine/workflow/mr/mr_create.h"
#include "scripted_platform.h"
#include "support/temp_dir.h"

namespace quv::workflow::WorkflowMR {
namespace {

using Status = WorkflowCheckResult::Status;
using gitlab::GitLabMRDetail;
using test::ScriptedPlatform;

std::string shown(const Report& report) {
  if (report.results.size() != 1) return "results: " + std::to_string(report.results.size());
  const WorkflowCheckResult& r = report.results.front();
  std::string out = r.validator + " " + std::string(WorkflowCheckResult::statusText(r.status));
  for (const WorkflowCheckFinding& f : r.findings) out += " " + f.code + ": " + f.message;
  return out;
}

class MRCreate : public ::testing::Test {
 protected:
  void SetUp() override { project.write("notes/mr.md", "first\nsecond"); }

  Report run(const std::string& source = "feature", const std::string& target = "", bool plan = false,
             const std::string& body = "notes/mr.md") {
    return create(platform, "Add login", body, source, target, plan, project.path(), branch);
  }

  quv::test::TempDir project;
  ScriptedPlatform platform;
  BranchLookup branch = [](const std::filesystem::path&) { return std::optional<std::string>("feature"); };
};

GitLabMRDetail made(std::int64_t iid, const std::string& source, const std::string& target, const std::string& sha) {
  GitLabMRDetail mr = test::openRequest(sha);
  mr.iid = iid;
  mr.sourceBranch = source;
  mr.targetBranch = target;
  return mr;
}

const char kPlain[] = "미리보기 — Merge Request 새로 만들기\n  제목: Add login\n  가지: feature → main\n  본문: 1줄\n";

TEST_F(MRCreate, EachOutcomeLeavesItsOneResult) {
  const auto lost = std::unexpected(test::failure("connection reset", gitlab::Code::unreachable));
  struct Case {
    const char* name;
    std::function<void(ScriptedPlatform&, BranchLookup&, std::string&)> setUp;  // the last: the body file
    std::string result;
    bool wrote;
    std::int64_t iid;
    bool hasMergeRequest;
    std::string preview;
  } cases[] = {
      {"body file missing", [](ScriptedPlatform&, BranchLookup&, std::string& body) { body = "notes/none.md"; },
       "mr-write blocked unreadable_body: 본문 파일을 읽지 못했다: open notes/none.md: no such file or directory", false,
       0, false, ""},
      {"current branch unknown",
       [](ScriptedPlatform&, BranchLookup& b, std::string&) {
         b = [](const std::filesystem::path&) { return std::optional<std::string>(); };
       },
       "mr-write blocked source_unknown: 현재 가지를 읽지 못했다: --source/--ref에 가지 이름을 준다", false, 0, false, ""},
      {"default branch unreadable", [&](ScriptedPlatform& p, BranchLookup&, std::string&) { p.defaultName = lost; },
       "mr-write blocked target_unknown: 대상 가지를 정하지 못했다: gitlab_unreachable: connection reset", false, 0,
       false, ""},
      {"creation refused",
       [](ScriptedPlatform& p, BranchLookup&, std::string&) {
         p.created = std::unexpected(test::failure("409 Another open merge request already exists"));
       },
       "mr-write failed create_failed: glab_failed: 409 Another open merge request already exists", false, 0, false,
       kPlain},
      {"read-back failed",
       [&](ScriptedPlatform& p, BranchLookup&, std::string&) {
         p.created = made(7, "feature", "main", "abc");
         p.details = {lost};
       },
       "mr-write blocked readback_failed: !7를 만들었지만 다시 읽지 못했다: gitlab_unreachable: connection reset", true, 7,
       false, kPlain},
      {"no head sha",
       [](ScriptedPlatform& p, BranchLookup&, std::string&) {
         p.created = made(7, "feature", "main", "abc");
         p.details = {made(7, "feature", "main", "")};
       },
       "mr-write blocked readback_no_sha: !7에 head SHA가 없다", true, 7, true, kPlain},
      {"other target",
       [](ScriptedPlatform& p, BranchLookup&, std::string&) {
         p.created = made(7, "feature", "main", "abc");
         p.details = {made(7, "feature", "release", "abc")};
       },
       "mr-write blocked readback_mismatch: !7의 가지가 feature → release다(요청: feature → main)", true, 7, true, kPlain},
      {"created",
       [](ScriptedPlatform& p, BranchLookup&, std::string&) {
         p.created = made(7, "feature", "main", "abc");
         p.details = {made(7, "feature", "main", "abc")};
       },
       "mr-write passed", true, 7, true, kPlain},
  };
  for (const Case& c : cases) {
    ScriptedPlatform fresh;
    BranchLookup lookup = branch;
    std::string body = "notes/mr.md";
    c.setUp(fresh, lookup, body);
    const Report report = create(fresh, "Add login", body, "", "", false, project.path(), lookup);
    EXPECT_EQ(report.mode, "create") << c.name;
    EXPECT_EQ(shown(report), c.result) << c.name;
    EXPECT_EQ(report.wrote, c.wrote) << c.name;
    EXPECT_EQ(report.iid, c.iid) << c.name;
    EXPECT_EQ(report.mergeRequest.has_value(), c.hasMergeRequest) << c.name;
    EXPECT_EQ(report.preview, c.preview) << c.name;
    EXPECT_FALSE(report.autoMerged);
    if (c.wrote) {
      EXPECT_EQ(fresh.requests.at(0).description, "first\nsecond") << c.name;
    }
  }
}

TEST_F(MRCreate, PlansReadTheTargetButNeverCreate) {
  platform.developExists = true;
  const Report report = run("feature", "", true);
  EXPECT_EQ(shown(report), "mr-write passed");
  EXPECT_EQ(report.target, "develop");
  EXPECT_EQ(report.targetReason, "기능 가지는 통합 가지로 올린다; --target으로 바꾼다");
  EXPECT_EQ(report.preview,
            "미리보기 — Merge Request 새로 만들기\n  제목: Add login\n  가지: feature → develop\n"
            "  대상: develop (기능 가지는 통합 가지로 올린다; --target으로 바꾼다)\n  본문: 1줄\n");
  EXPECT_EQ(platform.names(), (std::vector<std::string>{"defaultBranch", "branchExists"}));
  EXPECT_FALSE(report.wrote);

  ScriptedPlatform untouched;
  const Report missing = create(untouched, "t", "nothing.md", "feature", "", true, project.path(), branch);
  EXPECT_EQ(missing.results.at(0).findings.at(0).code, "unreadable_body");
  EXPECT_TRUE(untouched.calls.empty());
}

TEST_F(MRCreate, TheTargetFollowsTheSourceBranch) {
  const auto unreachable = std::unexpected(test::failure("dial tcp: i/o timeout", gitlab::Code::unreachable));
  struct Case {
    const char* source;
    const char* target;
    test::Answer<bool> develop;
    std::vector<std::string> calls;
    std::string chosen;
    std::string reason;
  } cases[] = {
      {"develop", "", true, {"defaultBranch"}, "main", ""},
      {"main", "", true, {"defaultBranch"}, "main", ""},
      {"Develop", "", true, {"defaultBranch", "branchExists"}, "develop",
       "기능 가지는 통합 가지로 올린다; --target으로 바꾼다"},
      {"feature", "", false, {"defaultBranch", "branchExists"}, "main", ""},
      {"feature", "", unreachable, {"defaultBranch", "branchExists"}, "main",
       "develop 가지를 확인하지 못해 기본 가지를 쓴다: gitlab_unreachable: dial tcp: i/o timeout"},
      {"feature", "release", true, {}, "release", ""},
  };
  for (const Case& c : cases) {
    ScriptedPlatform fresh;
    fresh.developExists = c.develop;
    const Report report = create(fresh, "t", "notes/mr.md", c.source, c.target, true, project.path(), branch);
    EXPECT_EQ(fresh.names(), c.calls) << c.source;
    EXPECT_EQ(report.target, c.chosen) << c.source;
    EXPECT_EQ(report.targetReason, c.reason) << c.source;
    EXPECT_EQ(report.preview.find("  대상: ") != std::string::npos, !c.reason.empty()) << c.source;
    if (c.calls.size() == 2) {
      EXPECT_EQ(fresh.calls[1].argument, "develop");
    }
  }
}

TEST_F(MRCreate, TheTitleIsMaskedOnlyInThePreview) {
  const std::string title = "Use token glpat-abcdefghijklmnopqrstu";
  platform.created = made(7, "feature", "main", "abc");
  platform.details = {made(7, "feature", "main", "abc")};
  const Report report = create(platform, title, "notes/mr.md", "feature", "main", false, project.path(), branch);
  EXPECT_EQ(shown(report), "mr-write passed");
  EXPECT_NE(report.preview.find("  제목: Use token <가림>\n"), std::string::npos) << report.preview;
  ASSERT_EQ(platform.requests.size(), 1u);
  EXPECT_EQ(platform.requests[0].title, title);
  EXPECT_EQ(platform.requests[0].source, "feature");
  EXPECT_EQ(platform.requests[0].target, "main");
}

TEST(MRCreateMessage, AnUnknownSourceBranchGetsThePushHint) {
  const std::string hint =
      " — 가지 \"feature/x\"가 GitLab에 없다: git push -u origin feature/x로 올린 뒤 같은 create를 다시 부른다";
  struct Case {
    const char* summary;
    bool hinted;
  } cases[] = {
      {R"({"source_branch":["does not exist"]} (HTTP 400))", true},
      {"source_branch DOES NOT EXIST", true},
      {"source_branch가 존재하지 않는다", true},
      {"Source_branch does not exist", false},
      {"source branch does not exist", false},
      {"source_branch is invalid", false},
  };
  for (const Case& c : cases) {
    const gitlab::Failure error = test::failure(c.summary);
    const std::string base = gitlab::summary(error.description());
    EXPECT_EQ(createFailedMessage(error, "feature/x"), c.hinted ? base + hint : base) << c.summary;
  }
}

TEST_F(MRCreate, TheDescriptionComesOnlyFromARegularFileInsideTheProject) {
  quv::test::TempDir outside;
  const auto secret = outside.write("key", "secret");
  std::filesystem::create_symlink(secret, project.path() / "link-out");
  std::filesystem::create_symlink("notes/mr.md", project.path() / "link-in");
  ASSERT_EQ(mkfifo((project.path() / "pipe").c_str(), 0600), 0);
  project.write("big.md", std::string(maxBodyBytes + 1, 'x'));
  project.write("lines.md", "a\nb\n\nc");
  const std::string absolute = (project.path() / "notes/mr.md").string();
  struct Case {
    std::string file;
    std::string outcome;  // the contents, or the cause after "open <file>: "
  } cases[] = {
      {"notes/mr.md", "first\nsecond"},
      {absolute, "first\nsecond"},
      {"link-in", "first\nsecond"},
      {"./notes/../notes/mr.md", "first\nsecond"},
      {"notes/none.md", "no such file or directory"},
      {"../" + project.path().filename().string() + "/notes/mr.md", "first\nsecond"},
      {secret.string(), "outside the project folder"},
      {"../" + outside.path().filename().string() + "/key", "outside the project folder"},
      {"link-out", "outside the project folder"},
      {"notes", "is a directory"},
      {"", "is a directory"},
      {"pipe", "not a regular file"},
      {"big.md", "file too large"},
      {"notes/mr.md/x", "not a directory"},
  };
  for (const Case& c : cases) {
    const auto read = readBodyFile(project.path(), c.file);
    EXPECT_EQ(read ? *read : read.error(), c.outcome) << c.file;
  }
  const Report report = create(platform, "t", "link-out", "feature", "main", true, project.path(), branch);
  EXPECT_EQ(shown(report), "mr-write blocked unreadable_body: 본문 파일을 읽지 못했다: open link-out: outside the project folder");
  const Report lines = create(platform, "t", "lines.md", "feature", "main", true, project.path(), branch);
  EXPECT_NE(lines.preview.find("  본문: 3줄\n"), std::string::npos) << lines.preview;
  project.write("empty.md", "");
  EXPECT_NE(create(platform, "t", "empty.md", "feature", "main", true, project.path(), branch).preview.find("  본문: 0줄\n"),
            std::string::npos);
}

TEST_F(MRCreate, InvalidUTF8InTheDescriptionBecomesReplacementCharacters) {
  project.write("bad.md", "a\xff" "b");
  platform.created = std::unexpected(test::failure("stop here"));
  create(platform, "t", "bad.md", "feature", "main", false, project.path(), branch);
  ASSERT_EQ(platform.requests.size(), 1u);
  EXPECT_EQ(platform.requests[0].description, "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace quv::workflow::WorkflowMR
