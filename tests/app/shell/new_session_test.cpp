/*
 * Drives the new-session flow with scripted answers instead of dialogs, over the test
 * environment's data root and a temporary work folder. A test sets the prompter's folder and trust
 * answer, calls pick(), and then reads what the flow left behind: the questions asked, the stored
 * trust list, and the sessions or notice in the model's state. Questions and trust list are there
 * as soon as pick() returns, while checks on sessions pump the event loop first.
 */
#include "app/shell/new_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/settings/folder_trust.h"
#include "shell_fixture.h"
#include "support/temp_dir.h"

namespace quv::test {
namespace {

// Answers the folder choice and the trust question from the script and keeps the questions asked.
class ScriptedPrompter final : public app::Prompter {
 public:
  std::optional<std::filesystem::path> chooseFolder() override { return folder; }
  bool confirmTrust(const std::string& informative) override {
    asked.push_back(informative);
    return trust;
  }
  // Empty means the choice was cancelled, and a fresh prompter starts that way.
  std::optional<std::filesystem::path> folder;
  bool trust = true;
  std::vector<std::string> asked;
};

// ASSERT_EQ returns from this helper alone, so after a failed command the caller goes on with the
// failure recorded.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

struct NewSessionRig : ShellRig {
  NewSessionRig() {
    show();
    std::filesystem::create_directories(work.path() / "repo" / "sub" / "deeper");
    std::filesystem::create_directories(work.path() / "plain");
    // The single quotes keep a path with spaces as one argument for the shell that std::system
    // starts.
    run("git init -q '" + (work.path() / "repo").string() + "'");
  }
  // Builds a new FolderTrust on each call, so a check does not lean on the object that the flow
  // itself used.
  FolderTrust trust() const { return FolderTrust(t->env.paths.dataRoot, t->env.home); }
  void pick() { app::NewSession::pick(app->model(), prompter); }
  // The folder of the shown session, once it is open.
  std::optional<std::string> shownFolder() {
    // On a timeout the result is nullopt, so a comparison with a path fails instead of reading an
    // empty optional.
    if (!pumpUntil([&] { return app->model().selectedMeta().has_value(); }, std::chrono::seconds(10))) {
      return std::nullopt;
    }
    return app->model().selectedMeta()->cwd;
  }
  TempDir work;
  ScriptedPrompter prompter;
};

TEST(NewSession, ASubfolderOfARepositoryTrustsTheTopAndWorksInTheSubfolder) {
  NewSessionRig rig;
  const auto sub = rig.work.path() / "repo" / "sub";
  rig.prompter.folder = sub;
  rig.pick();
  ASSERT_EQ(rig.prompter.asked.size(), 1u);
  EXPECT_NE(rig.prompter.asked[0].find((rig.work.path() / "repo").string()), std::string::npos);
  // One entry, the repository's top: sub was chosen, yet repo is what gets trusted, which is why
  // deeper needs no question below.
  EXPECT_EQ(rig.trust().list(), (std::vector<std::string>{FolderTrust::clean((rig.work.path() / "repo").string())}));
  EXPECT_EQ(rig.shownFolder(), sub.string());

  // A folder inside the trusted one opens without a question.
  rig.prompter.folder = rig.work.path() / "repo" / "sub" / "deeper";
  rig.pick();
  EXPECT_EQ(rig.prompter.asked.size(), 1u);
  // Waits for the count, because selectedMeta() is already set by the first session and would
  // prove nothing about the second.
  EXPECT_TRUE(pumpUntil([&] { return rig.app->model().state().sessions->size() == 2; }));
}

TEST(NewSession, AFolderOutsideARepositoryIsAskedAboutItselfStandardised) {
  NewSessionRig rig;
  rig.prompter.folder = rig.work.path() / "plain" / ".." / "plain";
  rig.pick();
  ASSERT_EQ(rig.prompter.asked.size(), 1u);
  const std::string plain = (rig.work.path() / "plain").string();
  EXPECT_EQ(rig.prompter.asked[0], FolderTrust::message(plain, FolderTrust::notes(plain)));
  EXPECT_EQ(rig.trust().list(), (std::vector<std::string>{FolderTrust::clean(plain)}));
}

TEST(NewSession, CancellingTheChoiceOrTheQuestionChangesNothing) {
  NewSessionRig rig;
  rig.pick();  // no folder chosen
  EXPECT_TRUE(rig.prompter.asked.empty());
  rig.prompter.folder = rig.work.path() / "plain";
  rig.prompter.trust = false;
  rig.pick();
  EXPECT_EQ(rig.prompter.asked.size(), 1u);
  // There is no event to wait for when nothing should happen, so a few turns give a wrongly
  // started session the chance to appear.
  pumpTurns(5);
  EXPECT_TRUE(rig.trust().list().empty());
  EXPECT_TRUE(rig.app->model().state().sessions->empty());
  EXPECT_FALSE(rig.app->model().state().notice->has_value());
}

TEST(NewSession, TheQuestionListsWhatTheProjectRootsConfigurationWouldRunToo) {
  NewSessionRig rig;
  const auto repo = rig.work.path() / "repo";
  std::filesystem::create_directories(repo / ".quv");
  std::ofstream(repo / ".quv" / "config.json") << R"({"hooks": {"PreToolUse": []}, "mcp_servers": [{"name": "x"}]})";
  const std::vector<std::string> rootNotes = FolderTrust::notes(repo.string());
  // With empty notes the comparison below would pass without showing that the configuration was
  // read.
  ASSERT_FALSE(rootNotes.empty());
  rig.prompter.folder = repo / "sub";
  rig.pick();
  ASSERT_EQ(rig.prompter.asked.size(), 1u);
  EXPECT_EQ(rig.prompter.asked[0], FolderTrust::message(repo.string(), rootNotes));
}

TEST(NewSession, ATrustListThatCannotBeWrittenGivesTheNoticeAndStillCreatesTheSession) {
  NewSessionRig rig;
  // A folder where the list's file should be: renaming the new list into place fails, also for root.
  std::filesystem::create_directories(rig.t->env.paths.dataRoot / FolderTrust::fileName / "x");
  rig.prompter.folder = rig.work.path() / "plain";
  rig.pick();
  ASSERT_TRUE(rig.app->model().state().notice->has_value());
  EXPECT_TRUE(rig.app->model().state().notice->value().starts_with("신뢰한 폴더를 저장하지 못했습니다: "));
  EXPECT_EQ(rig.shownFolder(), (rig.work.path() / "plain").string());
  // The next session for the same project asks again.
  rig.pick();
  EXPECT_EQ(rig.prompter.asked.size(), 2u);
}

}  // namespace
}  // namespace quv::test
