/*
 * Builds the app model over topics that write their calls to a log, and compares that log and the
 * model's state with exact expectations. The first tests cover the launch: its order, the version
 * it passes on, and what a broken managed file or organisation key changes. The later ones drive a
 * finished model through a change of selection, notice, settings or trust and check which topic
 * calls follow. Tests about the launch construct AppModel themselves so that its calls stay in the
 * log; after the fixture's make() the log is expected to start empty.
 */
#include "app/model/app_model.h"

#include <gtest/gtest.h>

#include "app/model/sessions/state/model_texts.h"
#include "core/composer/input_history.h"
#include "core/settings/folder_trust.h"
#include "core/settings/managed_policy.h"
#include "model_fixture.h"
#include "support/app/event_loop.h"

namespace quv::app {
namespace {

using test::ModelFixture;
using Calls = std::vector<std::string>;

// Compares the whole log, timing marks included, so an added, dropped or moved launch step fails
// here.
TEST(AppModel, StartUpRunsItsStepsInOrder) {
  ModelFixture f;
  f.newSession("project");
  // Set before construction so that the later check can tell that the launch removes the value;
  // otherwise it would be absent anyway.
  f.t->env.preferences->setBoolean("quv.telemetry.personal", true);
  // The log takes everything from construction on.
  f.model = std::make_unique<AppModel>(f.t->env, test::recordingTopics(f.setup));
  const std::string remoteDir = (f.t->home.path() / ".quv" / "remote").string();
  EXPECT_EQ(f.setup.log->calls(), (Calls{
                                      "mcp.create",
                                      "remote.create(" + remoteDir + ")",
                                      "loops.createLocks",
                                      "dispatch.create",
                                      "localBus.create",
                                      "loops.createMemberLocks",
                                      "account.orgKeyState",
                                      "remote.remoteSync",
                                      "dispatch.updateDispatchSession",
                                      "timing: launch.reload_sessions",
                                      "account.restoreAccount",
                                      "timing: launch.restore_account",
                                      "localBus.startLocalBus",
                                      "mcp.reloadMCP",
                                      "timing: launch.reload_mcp",
                                      "remote.startRemote",
                                      "account.startKeyRead",
                                      "timing: launch.model_init",
                                  }));
  // The settings read of step 18 is a sample, written when the samples are flushed.
  f.t->env.timing->flush({"settings.load"});
  // n=1 means that the launch as a whole took one settings.load sample. Only the start of the line
  // is compared because the measured time differs from run to run.
  EXPECT_TRUE(f.t->timingLines().back().starts_with("timing: settings.load n=1 ")) << f.t->timingLines().back();

  const SessionsAndRuns& s = f.model->state();
  EXPECT_EQ(s.sessions->size(), 1u);
  // The star reads the observed value, which is itself an optional: nullopt here means that the
  // launch found no problem.
  EXPECT_EQ(*s.managedProblem, std::nullopt);
  EXPECT_EQ(*s.notice, std::nullopt);
  EXPECT_EQ(s.openToken.size(), 36u);
  EXPECT_EQ(s.sendQueue.capacity(), 10);
  EXPECT_EQ(s.sendQueue.lifetime(), 600);
  EXPECT_FALSE(f.t->env.preferences->value("quv.telemetry.personal"));
  EXPECT_EQ(f.setup.mcpSetup->clientName, "quv-mac");
  EXPECT_EQ(f.setup.mcpSetup->requestTimeout, std::chrono::seconds(15));
  EXPECT_TRUE(f.setup.mcpSetup->os.starts_with("Linux ")) << f.setup.mcpSetup->os;
}

TEST(AppModel, VersionComesFromTheInformationDictionary) {
  const struct {
    const char* name;
    std::optional<InfoDictionary> info;
    std::string version;
  } cases[] = {
      {"no dictionary", std::nullopt, "0.0.0-dev"},
      {"no key", InfoDictionary{{"CFBundleVersion", JSONValue("7")}}, "0.0.0-dev"},
      {"not a text", InfoDictionary{{"CFBundleShortVersionString", JSONValue(1.5)}}, "0.0.0-dev"},
      {"a text", InfoDictionary{{"CFBundleShortVersionString", JSONValue("2.4.1")}}, "2.4.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppModel::versionOf(c.info), c.version) << c.name;

  // The same fallback has to reach the model's own version and both version fields of the MCP
  // set-up. The dictionary is replaced before make(), because the launch fills that set-up.
  ModelFixture f;
  f.t->env.info = InfoDictionary{{"CFBundleVersion", JSONValue("7")}};
  f.make();
  EXPECT_EQ(f.model->version(), "0.0.0-dev");
  EXPECT_EQ(f.setup.mcpSetup->clientVersion, "0.0.0-dev");
  EXPECT_EQ(f.setup.mcpSetup->version, "0.0.0-dev");
}

TEST(AppModel, BrokenManagedFileBlocksAccountBusAndServersButListsSessions) {
  ModelFixture f;
  f.newSession("project");
  // Has to be on disk before the model is constructed, since the launch decides on it.
  f.t->home.write("etc/managed-settings.json", "{not json");
  f.model = std::make_unique<AppModel>(f.t->env, test::recordingTopics(f.setup));
  // The expected text comes from the policy check itself, so a change of wording does not break
  // the test. The assertion after it keeps two empty optionals from passing as a match.
  const auto problem = managed_policy::problem(f.t->env.paths.managedSettings);
  ASSERT_TRUE(problem);
  EXPECT_EQ(*f.model->state().managedProblem, problem);
  // None of these steps may appear at all, although the normal launch runs each of them.
  EXPECT_EQ(f.setup.log->only({"account.restoreAccount", "localBus.startLocalBus", "mcp.reloadMCP"}), Calls{});
  EXPECT_EQ(f.model->state().sessions->size(), 1u);
  // The rest of start-up still runs.
  EXPECT_EQ(f.setup.log->only({"remote.startRemote", "account.startKeyRead"}),
            (Calls{"remote.startRemote", "account.startKeyRead"}));
}

// The notice is a fixed sentence followed by the reason held in the key state. It reaches the
// remote topic once, through the same mirroring as a notice set later.
TEST(AppModel, BrokenOrgKeyFileIsTheNoticeAndMirrored) {
  ModelFixture f;
  f.setup.orgKey = OrgKeyState{OrgKeyState::Broken{"서명이 맞지 않습니다"}};
  f.model = std::make_unique<AppModel>(f.t->env, test::recordingTopics(f.setup));
  const std::string text = "조직 키 파일을 쓸 수 없어 조직 로그인을 끕니다: 서명이 맞지 않습니다";
  EXPECT_EQ(*f.model->state().notice, text);
  EXPECT_EQ(f.setup.log->only({"remote.remoteNotice"}), Calls{"remote.remoteNotice(" + text + ")"});
  EXPECT_EQ(f.model->orgKey(), f.setup.orgKey);
}

// Without a topics factory the model makes its own topics. Their key store becomes ready only
// after turns of the event loop, hence the pumping.
TEST(AppModel, StandInTopicsOpenTheKeyStore) {
  auto t = test::makeTestEnv();
  t->env.paths.managedSettings = t->home.path() / "managed-settings.json";
  AppModel model(t->env);
  EXPECT_TRUE(test::pumpUntil([&] { return model.keyStore()->isReady(); }));
}

TEST(AppModel, SelectionObserverRunsOnlyOnAChange) {
  ModelFixture f;
  const SessionMeta open = f.newSession("open");
  const SessionMeta closed = f.newSession("closed");
  AppModel& model = f.make();
  // The reads of the shown transcript write their timing lines from the worker, whenever they end.
  const auto shownCalls = [&] { return f.setup.log->only({"dispatch.", "mcp.", "account."}); };
  // With one of the two sessions in the open list, the test can tell the calls made for an open
  // session from those made for a closed one.
  f.s().openIDs = std::vector<std::string>{open.id};
  f.s().suggestion = std::string("다음에 할 일");
  const auto gen = f.s().suggestionGen;

  // A closed session gets no project MCP refresh and no wrapper warming. The change also drops the
  // suggestion and raises its generation by one.
  model.setSelectedID(closed.id);
  EXPECT_EQ(shownCalls(), (Calls{"account.renewUsageToken", "dispatch.updateDispatchSession"}));
  EXPECT_EQ(*f.s().suggestion, std::nullopt);
  EXPECT_EQ(f.s().suggestionGen, gen + 1);

  f.setup.log->clear();
  // Selecting the same id again must neither call a topic, nor publish the field, nor raise the
  // generation.
  const int selections = f.count(SessionsField::selectedID);
  model.setSelectedID(closed.id);
  EXPECT_EQ(shownCalls(), Calls{});
  EXPECT_EQ(f.count(SessionsField::selectedID), selections);
  EXPECT_EQ(f.s().suggestionGen, gen + 1);

  model.setSelectedID(open.id);
  EXPECT_EQ(shownCalls(), (Calls{"account.renewUsageToken", "dispatch.updateDispatchSession",
                                  "mcp.refreshProjectMCP(" + open.cwd + ")", "account.warmWrapper"}));
  EXPECT_EQ(f.count(SessionsField::selectedID), selections + 1);

  f.setup.log->clear();
  // Clearing the selection counts as a change too, and is the one case here that also refreshes
  // the usage.
  model.setSelectedID(std::nullopt);
  EXPECT_EQ(shownCalls(), (Calls{"account.renewUsageToken", "account.refreshUsage", "dispatch.updateDispatchSession"}));
}

// Each text is compared with the current notice, not with earlier ones. Of the five calls the
// repeated text and the clearing send nothing, while the last call mirrors its text again because
// another stood in between.
TEST(AppModel, NoticeMirrorsEachNewText) {
  ModelFixture f;
  AppModel& model = f.make();
  model.setNotice("하나");
  model.setNotice("하나");
  model.setNotice(std::nullopt);
  model.setNotice("둘");
  model.setNotice("하나");
  EXPECT_EQ(f.setup.log->calls(),
            (Calls{"remote.remoteNotice(하나)", "remote.remoteNotice(둘)", "remote.remoteNotice(하나)"}));
  EXPECT_EQ(*f.s().notice, "하나");
}

TEST(AppModel, RevisionBumpClearsTheCacheThenRunsTheSettingsSteps) {
  ModelFixture f;
  AppModel& model = f.make();
  model.settings(std::nullopt);
  const auto reads = f.s().settingsCache->reads();
  // The first read has filled the cache, so this one must leave the read count alone.
  model.settings(std::nullopt);
  EXPECT_EQ(f.s().settingsCache->reads(), reads);

  model.settingsChanged();
  EXPECT_EQ(*f.s().settingsRevision, 1);
  EXPECT_EQ(f.setup.log->calls(),
            (Calls{"account.warmWrapper", "remote.remoteSettingsChanged", "dispatch.setupDispatch"}));
  model.settings(std::nullopt);
  // From the change up to and including this read, the file reads grow by exactly one: the bump
  // emptied the cache.
  EXPECT_EQ(f.s().settingsCache->reads(), reads + 1);
}

TEST(AppModel, FolderSettingsCountOnlyInATrustedFolder) {
  ModelFixture f;
  AppModel& model = f.make();
  const auto folder = f.t->home.path() / "project";
  f.t->home.write("project/.quv/config.json", R"({"ui": {"from": "project"}})");
  const auto from = [&] { return model.settings(folder.string())->layer({"ui", "from"}); };
  EXPECT_EQ(from(), std::nullopt);
  // The settings file does not change and settingsChanged is not called, so the switch from no
  // layer to the project layer comes from the remembered trust alone.
  ASSERT_TRUE(FolderTrust(f.t->env.paths.dataRoot, f.t->env.home).remember(folder.string()));
  EXPECT_EQ(from(), SettingsLayer::project);
}

// A stuck tool of the shown session adds a row to the transcript and leaves the notice empty. One
// of another session sets the notice and leaves the transcript at one row.
TEST(AppModel, StuckToolIsARowWhenShownElseTheNotice) {
  ModelFixture f;
  AppModel& model = f.make();
  model.setSelectedID("shown");
  // Taken after the selection, so that the comparison covers just the added row, which must not
  // count as a chat edit.
  const auto edits = f.s().chatEdits;
  model.noteStuck("Bash", "/tmp/report.txt", "shown");
  ASSERT_EQ(f.s().transcript->items().size(), 1u);
  EXPECT_EQ(f.s().chatEdits, edits);
  EXPECT_EQ(*f.s().notice, std::nullopt);
  model.noteStuck("Bash", "/tmp/report.txt", "other");
  EXPECT_EQ(*f.s().notice, "도구 Bash가 응답하지 않아 진단 파일을 남겼습니다: /tmp/report.txt");
  EXPECT_EQ(f.s().transcript->items().size(), 1u);
}

TEST(AppModel, SubagentChangeWithoutSelectionPublishesNothingRunning) {
  ModelFixture f;
  AppModel& model = f.make();
  // A stale count is planted, so that the zero below has to come from the call.
  f.s().runningTasks = 3;
  model.subagentsChanged();
  EXPECT_TRUE(f.s().liveRuns->empty());
  EXPECT_EQ(*f.s().runningTasks, 0);
}

// The history stays null until first asked for. Later calls see the line that the first one
// recorded.
TEST(AppModel, InputHistoryIsMadeOnFirstUseInTheDataFolder) {
  ModelFixture f;
  AppModel& model = f.make();
  EXPECT_EQ(f.s().inputHistory, nullptr);
  model.inputHistory().record("첫 줄");
  EXPECT_EQ(model.inputHistory().url(), f.t->env.paths.dataRoot / "history");
  EXPECT_EQ(model.inputHistory().entries(), std::vector<std::string>{"첫 줄"});
}

}  // namespace
}  // namespace quv::app
