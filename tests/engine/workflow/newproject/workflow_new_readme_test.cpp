#include "engine/workflow/newproject/workflow_new_readme.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/files.h"

namespace quv::workflow::workflow_new_core {
namespace {

namespace fs = std::filesystem;

const std::string kGit =
    "  git: main에 빈 시작 커밋 → init(초기화 Issue·파일·봉인) → 커밋 → main 직접 push(빈 저장소라 한 번만) → develop → "
    "main·develop 보호(Maintainers만 push·merge, force push 금지)";
const std::string kSettings =
    "  GitLab 설정: 첫 커밋에 CI 검사 잡(.gitlab/ci/workflow.yml) → 라벨 → CI 변수 QUV_INSTALL_BASE_URL(quv 업데이트 "
    "주소, protected 끔) → 병합 조건(파이프라인 성공·토론 해결)";

TEST(WorkflowNewReadme, PreviewForTheThreePlaces) {
  const Me me{.username = "kim"};
  const Group team{.id = 1, .fullPath = "Team"};
  struct Case {
    Place place;
    bool subdir;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {{.personal = true, .nsPath = "kim"},
       false,
       {"  GitLab 프로젝트: kim/app (private, 만든 사람 kim)", "  위치: 개인 프로젝트", "  폴더: .", kGit, kSettings}},
      {{.group = team, .nsPath = "Team"},
       false,
       {"  GitLab 프로젝트: Team/app (private, 만든 사람 kim)", "  위치: 기존 그룹 Team", "  폴더: .", kGit, kSettings}},
      {{.newPath = "team/new", .newParent = team, .nsPath = "team/new"},
       true,
       {"  GitLab 프로젝트: team/new/app (private, 만든 사람 kim)", "  위치: 새 그룹 team/new (private)을 만든다",
        "  폴더: ./app", kGit, kSettings}},
  };
  for (const Case& c : cases) EXPECT_EQ(preview(c.place, "app", me, c.subdir, "QUV_INSTALL_BASE_URL"), c.lines);

  // A path that is not plain goes through the secret mask.
  const auto masked = preview({.personal = true, .nsPath = "kim"}, "glpat-abcdefghijklmnopqrstu", me, false, "V");
  EXPECT_EQ(masked.front().find("glpat-abcdefghijklmnopqrstu"), std::string::npos);
}

TEST(WorkflowNewReadme, ReadmePreviewCutsAtSixtyClusters) {
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "가";
  EXPECT_EQ(readmePreview(""), "이름과 목표·방향·범위 자리를 만든다(목표는 나중에 채운다)");
  EXPECT_EQ(readmePreview(sixty), "목표 \"" + sixty + "\"와 방향·범위 자리를 만든다");
  EXPECT_EQ(readmePreview(sixty + "나"), "목표 \"" + sixty + "…\"와 방향·범위 자리를 만든다");
  // Decomposed Hangul (one cluster of three scalars) counts once.
  std::string decomposed;
  for (int i = 0; i < 61; ++i) decomposed += "\u1100\u1161\u11A8";
  EXPECT_EQ(readmePreview(decomposed), "목표 \"" + decomposed.substr(0, 60 * 9) + "…\"와 방향·범위 자리를 만든다");
}

const std::string kTail =
    "\n\n## 방향\n\n"
    "- 모든 작업은 Issue에서 시작하고, develop에서 브랜치를 만들어 MR로 넣는다.\n"
    "- 작업 규칙은 AGENTS.md(quv 워크플로우)를 따른다. 병합은 CI 검사가 통과해야 된다.\n"
    "- 목표가 바뀌면 이 문서를 먼저 고친다.\n"
    "\n## 범위\n\n- (정해지는 대로 적는다)\n"
    "\n## 하지 않을 것\n\n- (정해지는 대로 적는다)\n";

TEST(WorkflowNewReadme, ReadmeBytes) {
  EXPECT_EQ(readme("app", ""),
            "# app\n\n## 목표\n\n(아직 정하지 않았다 — 이 프로젝트가 이루려는 것을 한 문단으로 적는다)" + kTail);
  EXPECT_EQ(readme("app", "첫 줄\n둘째 줄"), "# app\n\n## 목표\n\n첫 줄\n둘째 줄" + kTail);
}

class WorkflowNewWriteReadme : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quv-readme-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(WorkflowNewWriteReadme, CreatesOnlyWhenNothingIsThere) {
  const auto wrote = writeReadme(dir_, "app", "goal");
  ASSERT_TRUE(wrote.has_value());
  EXPECT_TRUE(*wrote);
  EXPECT_EQ(files::readRegularFile(dir_ / "README.md").value(), readme("app", "goal"));

  // An existing file stays untouched.
  const auto again = writeReadme(dir_, "other", "");
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(*again);
  EXPECT_EQ(files::readRegularFile(dir_ / "README.md").value(), readme("app", "goal"));
}

TEST_F(WorkflowNewWriteReadme, LinksAreNeverFollowed) {
  // A dangling link counts as already there, and its target is not created.
  fs::create_symlink(dir_ / "elsewhere", dir_ / "README.md");
  const auto dangling = writeReadme(dir_, "app", "");
  ASSERT_TRUE(dangling.has_value());
  EXPECT_FALSE(*dangling);
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));

  // A folder that does not exist is the file system's error.
  const auto missing = writeReadme(dir_ / "absent", "app", "");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ENOENT);
}

}  // namespace
}  // namespace quv::workflow::workflow_new_core
