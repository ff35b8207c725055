// Tool approvals with the real agent over a scripted model: the waiting question on its card, in the sheet
// and in the waiting set, the answers, stopping, and an always-allow rule kept in the right settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../send_rig.h"
#include "app/model/sessions/state/model_texts.h"

namespace quv::app {
namespace {

using test::SendRig;

test::Script calls(std::vector<std::pair<std::string, std::string>> commands) {
  test::Script script;
  for (auto& [id, command] : commands) {
    script.emplace_back(ProviderEvent::block(ToolUseBlock{id, "Bash", JSONValue(JSONObject{{"command", JSONValue(command)}})}));
  }
  script.emplace_back(ProviderEvent::usage(Usage{10, 5}));
  script.emplace_back(ProviderEvent::finished("tool_use"));
  return script;
}

std::optional<ToolCard::Status> card(const ChatTranscript& transcript, const std::string& id) {
  for (auto item = transcript.items().rbegin(); item != transcript.items().rend(); ++item) {
    if (const ToolCard* found = item->card(); found && found->id == id) return found->status;
  }
  return std::nullopt;
}

bool asking(SendRig& r, const std::string& call) {
  return test::pumpUntil([&] {
    const auto& shown = *r.f.s().pendingApproval;
    return shown && shown->toolUseID == call;
  });
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

constexpr auto waiting = ToolCard::Status::waitingForApproval;

TEST(Approvals, TwoCallsWaitInTurnOnTheShownSession) {
  SendRig r(false);
  r.provider->add(calls({{"c1", "touch one.txt"}, {"c2", "touch two.txt"}}));
  r.provider->add(test::script::text("done"));
  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(asking(r, "c1"));
  EXPECT_TRUE(r.f.s().waitingIDs->contains(r.id));
  ASSERT_TRUE(test::pumpUntil([&] { return card(*r.f.s().transcript, "c1") == waiting; }));

  r.model().answer(ApprovalDecision::allowOnce());
  ASSERT_TRUE(asking(r, "c2"));
  ASSERT_TRUE(test::pumpUntil([&] { return card(*r.f.s().transcript, "c2") == waiting; }));
  EXPECT_NE(card(*r.f.s().transcript, "c1"), waiting);
  EXPECT_TRUE(r.f.s().waitingIDs->contains(r.id));

  r.model().answer(ApprovalDecision::deny("not this one"));
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  EXPECT_FALSE(r.f.s().waitingIDs->contains(r.id));
  EXPECT_EQ(*r.f.s().pendingApproval, std::nullopt);
  EXPECT_NE(card(*r.f.s().transcript, "c2"), waiting);
  EXPECT_TRUE(std::filesystem::exists(r.meta().cwd + "/one.txt"));
  EXPECT_FALSE(std::filesystem::exists(r.meta().cwd + "/two.txt"));
}

TEST(Approvals, AnUnshownSessionOnlyWaitsAndStopDeniesItsCall) {
  SendRig r(false);
  const std::string other = r.f.newSession("q").id;
  r.model().reloadSessions();
  r.model().openSession(other);
  ASSERT_TRUE(test::shown(r.f));
  r.model().setSelectedID(r.id);
  ASSERT_TRUE(test::shown(r.f));
  r.provider->add(calls({{"c1", "touch never.txt"}}));
  r.provider->add(test::script::text("after the denial"));
  ASSERT_TRUE(r.model().send("go", {}, {}, other));
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().waitingIDs->contains(other); }));
  EXPECT_EQ(*r.f.s().pendingApproval, std::nullopt);
  EXPECT_FALSE(r.f.s().waitingIDs->contains(r.id));
  // Answers go to the shown session only: this one has no run.
  r.model().answer(ApprovalDecision::allowOnce());

  r.model().setSelectedID(other);
  ASSERT_TRUE(test::shown(r.f));
  ASSERT_TRUE(asking(r, "c1"));
  EXPECT_EQ(card(*r.f.s().transcript, "c1"), waiting);
  r.model().stop();
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(other); }));
  EXPECT_FALSE(r.f.s().waitingIDs->contains(other));
  EXPECT_EQ(*r.f.s().pendingApproval, std::nullopt);
  EXPECT_NE(card(*r.f.s().transcript, "c1"), waiting);
  bool denied = false;
  for (const ChatItem& item : r.f.s().transcript->items()) {
    const ToolCard* shown = item.card();
    denied = denied || (shown && shown->output && shown->output->find("the run was stopped") != std::string::npos);
  }
  EXPECT_TRUE(denied);
  EXPECT_FALSE(std::filesystem::exists(r.meta().cwd + "/never.txt"));
}

struct AlwaysRow {
  const char* name;
  RuleScope scope;
  // The file the rule lands in, from the rig (nothing: no file is written).
  std::function<std::optional<std::filesystem::path>(SendRig&)> file;
  // The notice row for the rule; nothing: none.
  std::function<std::optional<std::string>(SendRig&, const std::string& rule)> notice;
  std::function<void(SendRig&)> arrange = [](SendRig&) {};
  bool saved = true;
};

// "~/" and the path below the home folder.
std::string underHome(SendRig& r, const std::filesystem::path& path) {
  return "~/" + std::filesystem::relative(path, r.f.t->home.path()).string();
}

std::filesystem::path userFile(SendRig& r) { return r.f.t->env.paths.dataRoot / "settings.json"; }
std::filesystem::path projectFile(SendRig& r) { return std::filesystem::path(r.meta().cwd) / ".quv" / "config.local.json"; }

TEST(Approvals, AnAlwaysAnswerKeepsTheRuleWhereItsScopeSays) {
  const std::vector<AlwaysRow> rows = {
      {.name = "user scope: the data folder's settings",
       .scope = RuleScope::user,
       .file = [](SendRig& r) { return std::optional(userFile(r)); },
       .notice =
           [](SendRig& r, const std::string& rule) {
             return std::optional("모든 프로젝트에서 항상 허용: " + rule + " — " + underHome(r, userFile(r)) + "에 저장");
           }},
      {.name = "project scope: the folder's personal file",
       .scope = RuleScope::project,
       .file = [](SendRig& r) { return std::optional(projectFile(r)); },
       .notice =
           [](SendRig& r, const std::string& rule) {
             return std::optional("이 프로젝트에서 항상 허용: " + rule + " — " + underHome(r, projectFile(r)) + "에 저장");
           }},
      {.name = "project scope without the shown session's folder: this session only",
       .scope = RuleScope::project,
       .file = [](SendRig&) { return std::nullopt; },
       .notice = [](SendRig&, const std::string& rule) { return std::optional("이 세션에서만 허용: " + rule); },
       .arrange =
           [](SendRig& r) {
             r.f.s().sessions.modify([&](std::vector<SessionMeta>& all) {
               std::erase_if(all, [&](const SessionMeta& meta) { return meta.id == r.id; });
             });
           },
       .saved = false},
      {.name = "a folder where the file should be",
       .scope = RuleScope::project,
       .file = [](SendRig&) { return std::nullopt; },
       .notice =
           [](SendRig&, const std::string& rule) {
             return std::optional("이 세션에서만 허용: " + rule + " — 저장하지 못했습니다: ");
           },
       .arrange = [](SendRig& r) { std::filesystem::create_directories(projectFile(r)); },
       .saved = false},
  };
  for (const AlwaysRow& row : rows) {
    SCOPED_TRACE(row.name);
    SendRig r(false);
    r.provider->add(calls({{"c1", "touch kept.txt"}}));
    r.provider->add(test::script::text("done"));
    ASSERT_TRUE(r.model().send("go"));
    ASSERT_TRUE(asking(r, "c1"));
    const std::optional<std::string> rule = (*r.f.s().pendingApproval)->persistRule;
    ASSERT_TRUE(rule);
    const std::optional<std::filesystem::path> file = row.file(r);
    const std::string expected = *row.notice(r, *rule);
    row.arrange(r);
    const int revision = *r.f.s().settingsRevision;
    r.model().answer(ApprovalDecision::allowAlways(row.scope));
    ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
    EXPECT_TRUE(std::filesystem::exists(r.meta().cwd + "/kept.txt"));
    EXPECT_EQ(*r.f.s().settingsRevision, revision + (row.saved ? 1 : 0));
    if (file) {
      EXPECT_EQ(occurrences(fileText(*file), "\"" + *rule + "\""), 1) << fileText(*file);
    }
    if (!row.saved) {
      EXPECT_EQ(occurrences(fileText(userFile(r)), *rule), 0);
      if (std::filesystem::is_regular_file(projectFile(r))) {
        EXPECT_EQ(occurrences(fileText(projectFile(r)), *rule), 0);
      }
    }
    const auto notices = test::texts(*r.f.s().transcript);
    const bool found = std::ranges::any_of(notices, [&](const std::string& text) { return text.starts_with(expected); });
    EXPECT_TRUE(found) << expected;
  }
}

TEST(Approvals, AnAlwaysAnswerWithoutARuleToKeepWritesNothing) {
  SendRig r(false);
  const std::string file = r.meta().cwd + "/notes.txt";
  r.provider->add(test::script::toolCall("c1", "Write", JSONObject{{"file_path", JSONValue(file)}, {"content", "hi\n"}}));
  r.provider->add(test::script::text("done"));
  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(asking(r, "c1"));
  EXPECT_EQ((*r.f.s().pendingApproval)->persistRule, std::nullopt);
  const int revision = *r.f.s().settingsRevision;
  const std::size_t rows = r.f.s().transcript->items().size();
  r.model().answer(ApprovalDecision::allowAlways(RuleScope::user));
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(*r.f.s().settingsRevision, revision);
  EXPECT_FALSE(std::filesystem::exists(userFile(r)) && fileText(userFile(r)).find("Write") != std::string::npos);
  for (std::size_t i = rows; i < r.f.s().transcript->items().size(); ++i) {
    EXPECT_FALSE(std::holds_alternative<ChatItem::Notice>(r.f.s().transcript->items()[i].kind));
  }
}

}  // namespace
}  // namespace quv::app
