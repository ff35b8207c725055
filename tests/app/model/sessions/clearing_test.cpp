// Clearing the shown conversation in place, and what the context sheet shows of the selected session, over
// the real store in a temporary data folder.
#include <gtest/gtest.h>

#include <fstream>

#include "../send_rig.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/settings/app_settings_file.h"
#include "engine/base/files.h"
#include "engine/policy/permissions/remote_guard_flag.h"

namespace quv::app {
namespace {

using test::SendRig;

// The stored events' kinds.
std::vector<SessionEvent::Kind> kinds(const SendRig& r) {
  std::vector<SessionEvent::Kind> got;
  const auto events = SessionStore(r.f.t->env.paths.dataRoot).read(r.id);
  for (const SessionEvent& event : events.value()) got.push_back(event.type);
  return got;
}

bool clear(SendRig& r) {
  r.model().setNotice(std::nullopt);
  r.model().clearConversation();
  return test::pumpUntil([&] { return r.f.s().notice->has_value(); });
}

struct ClearRig : SendRig {
  ClearRig() {
    SessionStore store(f.t->env.paths.dataRoot);
    EXPECT_TRUE(store.append(SessionEvent::persona("architect"), id));
    test::say(f, id, "first");
    test::say(f, id, "second");
    model().setSelectedID(std::nullopt);
    model().setSelectedID(id);
    EXPECT_TRUE(test::shown(f));
    f.s().personas.modify([&](StringMap<std::string>& personas) { personas.erase(id); });  // read before it was recorded
    f.s().compactFailures.modify([&](StringMap<int>& all) { all[id] = 2; });
    EXPECT_EQ(model().addRule("Read", RuleList::allow, std::nullopt), std::nullopt);
  }
};

TEST(ClearConversation, StartsOverWithThePersonaAndDropsTheSessionsState) {
  ClearRig r;
  ASSERT_FALSE(test::texts(*r.f.s().transcript).empty());
  ASSERT_TRUE(clear(r));
  EXPECT_EQ(*r.f.s().notice, std::string(model_texts::cleared));
  EXPECT_EQ(kinds(r), (std::vector{SessionEvent::Kind::header, SessionEvent::Kind::persona}));
  EXPECT_TRUE(r.f.s().transcript->items().empty());
  EXPECT_FALSE(r.f.s().compactFailures->contains(r.id));
  EXPECT_FALSE(r.f.s().sessionRules->contains(r.id));
  EXPECT_EQ(r.model().persona(r.id), "architect");
  EXPECT_EQ(r.f.setup.log->only({"loops.forceHandover", "remote.remoteRestart"}),
            (std::vector<std::string>{"loops.forceHandover(" + r.id + ")", "remote.remoteRestart(" + r.id + ")"}));
  EXPECT_EQ(r.model().memoryInfo()->digests, 1) << "the conversation went to the auto memory first";
}

TEST(ClearConversation, AMemoryThatCannotBeWrittenIsAddedToTheNotice) {
  ClearRig r;
  const auto memory = r.f.s().workspace->memoryDir(r.meta().cwd);
  std::filesystem::create_directories(memory.parent_path());
  std::ofstream(memory) << "not a folder";
  ASSERT_TRUE(clear(r));
  const std::string notice = r.f.s().notice->value();
  const std::string head = std::string(model_texts::cleared) + "\n" + std::string(model_texts::memoryFailed);
  EXPECT_TRUE(notice.starts_with(head) && notice.size() > head.size()) << notice;
  EXPECT_EQ(kinds(r), (std::vector{SessionEvent::Kind::header, SessionEvent::Kind::persona}));
}

// Every test case runs in a process of its own: the guard stays on to the end of this one, as it does in the app.
TEST(ClearConversation, UnderTheRemoteGuardNothingIsFlushedAndThePlainNoticeShows) {
  ClearRig r;
  // A flush would fail here and say so.
  const auto memory = r.f.s().workspace->memoryDir(r.meta().cwd);
  std::filesystem::create_directories(memory.parent_path());
  std::ofstream(memory) << "not a folder";
  RemoteGuardFlag::process().turnOn();
  ASSERT_TRUE(clear(r));
  EXPECT_EQ(*r.f.s().notice, std::string(model_texts::cleared));
  EXPECT_EQ(kinds(r), (std::vector{SessionEvent::Kind::header, SessionEvent::Kind::persona}));
  std::ifstream in(memory);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a folder");
}

TEST(ClearConversation, AStoreThatCannotBeClearedChangesNothingElse) {
  ClearRig r;
  const auto transcript = SessionStore(r.f.t->env.paths.dataRoot).transcriptPath(r.id).value();
  std::filesystem::remove(transcript);
  std::filesystem::create_directories(transcript);
  const auto items = r.f.s().transcript->items().size();
  ASSERT_TRUE(clear(r));
  EXPECT_TRUE(r.f.s().notice->value().starts_with(model_texts::clearFailed)) << r.f.s().notice->value();
  EXPECT_EQ(r.f.s().transcript->items().size(), items);
  EXPECT_EQ(r.f.s().compactFailures->at(r.id), 2);
  EXPECT_TRUE(r.f.s().sessionRules->contains(r.id));
  EXPECT_TRUE(r.f.setup.log->only({"loops.forceHandover"}).empty());
}

TEST(ClearConversation, NothingWhileTheSessionRuns) {
  ClearRig r;
  ASSERT_TRUE(r.model().send("go"));
  r.model().setNotice(std::nullopt);
  r.model().clearConversation();
  test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(*r.f.s().notice, std::nullopt);
  EXPECT_GT(kinds(r).size(), 2u);
}

TEST(ContextSheet, RowsMemoryAndTheReadDenyTest) {
  SendRig r;
  const std::string folder = r.meta().cwd;
  {
    std::ofstream(std::filesystem::path(folder) / "AGENTS.md") << "be brief\n";
  }
  const auto report = r.model().contextReport();
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->context.empty());

  const auto memory = r.f.s().workspace->memoryDir(folder);
  std::filesystem::create_directories(memory);
  for (const char* name : {"a.md", "b.md", "MEMORY.md", "notes.txt"}) std::ofstream(memory / name) << "x\n";
  const auto info = r.model().memoryInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, (AppModel::MemoryInfo{true, 2, memory}));

  const auto denied = r.model().instructionDenied(folder, PermissionRules{{}, {}, {"Read(secret.md)"}});
  ASSERT_TRUE(denied);
  EXPECT_TRUE((*denied)(folder + "/secret.md"));
  EXPECT_FALSE((*denied)(folder + "/AGENTS.md"));
  ASSERT_TRUE(files::writeAtomically(AppSettingsFile(r.f.t->env.paths.dataRoot).url(),
                                     R"({"permissions": {"deny": ["Bash("]}})", 0600));
  r.model().settingsChanged();
  EXPECT_FALSE(r.model().instructionDenied(folder, std::nullopt)) << "a malformed rule: no test";
  EXPECT_TRUE(r.model().contextReport()) << "the files are still listed";

  r.model().setSelectedID(std::nullopt);
  EXPECT_FALSE(r.model().contextReport());
  EXPECT_FALSE(r.model().memoryInfo());
}

}  // namespace
}  // namespace quv::app
