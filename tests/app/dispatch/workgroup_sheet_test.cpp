// The workgroup sheet over the real app model, its loops topic and the fake dispatch server: the recipient
// options, the composer's pre-selection, bundling, leaving, sending to the group or a member, the automatic
// handling switch, and the retry of a load whose second step fails.
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <climits>

#include "app/composer/app_model_slash.h"
#include "app/dispatch/workgroup_sheet.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/model/workgroups/loops_model.h"
#include "core/status/workgroup_text.h"
#include "sheet_rig.h"
#include "support/loopback_port.h"

namespace quv::app {
namespace {

using test::pumpTurns;
using test::pumpUntil;
using Option = WorkgroupSheet::RecipientOption;
using Member = test::FakeDispatchService::Member;

// The sheet rig with the app's own loops topic, so that the switch changes the real `workgroupOff`.
struct WorkgroupRig : SheetRig {
  std::vector<std::unique_ptr<test::Device>> devices;
  // Set in the constructor so that the hook is in place before start() brings up the model.
  WorkgroupRig() {
    adjust = [](AppModel& m, ModelTopics& topics) { topics.loops = std::make_unique<LoopsModel>(m); };
  }
  // The cast to a reference throws if the topic is not the LoopsModel that the constructor's hook
  // installs.
  LoopsModel& loopsModel() { return dynamic_cast<LoopsModel&>(*model->topics().loops); }
  Member me(std::string persona = "") const { return {"me", "quv-mac", self, std::move(persona)}; }
  // Active sessions on their own installations.
  void others(std::initializer_list<std::pair<std::string, std::string>> sessions) {
    // The pair is session id and agent: {"SA", "alpha2"} gets the workspace "walpha2". Tests name
    // the same session ids in the members they write by hand.
    for (const auto& [id, agent] : sessions) devices.push_back(device(id, agent, "w" + agent));
  }
  // Gives the app's session a role, keyed by self, so it must follow start().
  void setPersona(const std::string& persona) {
    s().personas.modify([&](StringMap<std::string>& personas) { personas[self] = persona; });
  }
};

// Waits for the end of the first load. It also holds without a server, where the group list is set
// but empty.
void loaded(WorkgroupSheet& sheet) {
  ASSERT_TRUE(pumpUntil([&] { return sheet.groups().has_value() && sheet.driver().loads() > 0 && !sheet.busy(); }));
}

// Makes the sheet load again through the event for the app becoming active.
void reload(SheetRig& rig, WorkgroupSheet& sheet) {
  // Taken before the event, so that a load which already ran cannot satisfy the wait.
  const int loads = sheet.driver().loads();
  rig.model->connectionEvents().broadcast(ReconnectEvent::appBecameActive);
  ASSERT_TRUE(pumpUntil([&] { return sheet.driver().loads() > loads && !sheet.busy(); }));
}

// For use after an action that is followed by a load. The turns come first so that this load can
// begin; otherwise the idle moment before it could be mistaken for the end.
void settled(WorkgroupSheet& sheet) {
  pumpTurns(2);
  ASSERT_TRUE(pumpUntil([&] { return !sheet.busy(); }));
}

Workgroup group(std::vector<WorkgroupMember> members) { return Workgroup{"g", "me", std::move(members)}; }
WorkgroupMember member(std::string alias, std::string persona, bool self = false) {
  return {std::move(alias), "quv-mac", "S" + alias, self, std::move(persona)};
}

// recipientOptions is called without a sheet or rig, since it depends only on the group passed in.
TEST(WorkgroupSheet, RecipientOptionsOfferAliasesAndRolesHeldByOneOtherMember) {
  struct Case {
    const char* name;
    std::optional<Workgroup> group;
    std::vector<Option> options;
  };
  // The empty value stands for the whole group, and this option comes first in every case, even
  // without a group.
  const Option whole{"그룹 전체", ""};
  // Aliases follow member order and leave out this session; roles come after them, sorted. In the
  // second case reviewer is offered, coder is not because b and c both hold it, and d's empty role
  // adds neither an option nor brackets. In the third, zeta precedes beta among the members but
  // follows it among the roles. In the last, only the shown text loses its line break, while the
  // value keeps the exact alias.
  const std::vector<Case> cases{
      {"no group", std::nullopt, {whole}},
      {"unique and shared roles, an empty one, this session",
       group({member("me", "lead", true), member("a", "reviewer"), member("b", "coder"), member("c", "coder"),
              member("d", "")}),
       {whole,
        {"별칭 a (reviewer)", "a"},
        {"별칭 b (coder)", "b"},
        {"별칭 c (coder)", "c"},
        {"별칭 d", "d"},
        {"역할 reviewer", "reviewer"}}},
      {"roles sorted; this session's role is not offered",
       group({member("z", "zeta"), member("me", "alpha", true), member("y", "beta")}),
       {whole, {"별칭 z (zeta)", "z"}, {"별칭 y (beta)", "y"}, {"역할 beta", "beta"}, {"역할 zeta", "zeta"}}},
      {"a name with a line break stays one line",
       group({member("x\ny", "")}),
       {whole, {dispatch_text::line("별칭 x\ny"), "x\ny"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WorkgroupSheet::recipientOptions(c.group ? &*c.group : nullptr), c.options);
  }
}

// A recipient is kept as a text, which may mean nothing in another group: "a" exists in g1 but not
// in g2, so the choice must fall back to the whole group.
TEST(WorkgroupSheet, ChangingTheGroupResetsARecipientItDoesNotOffer) {
  WorkgroupRig rig;
  rig.start();
  rig.others({{"SA", "alpha2"}, {"SB", "beta"}});
  rig.server.service().addWorkgroup("g1", {rig.me(), {"a", "quv-mac", "SA", "reviewer"}});
  rig.server.service().addWorkgroup("g2", {rig.me(), {"b", "quv-mac", "SB", "coder"}});
  WorkgroupSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  EXPECT_EQ(sheet.size(), QSize(600, 620));
  loaded(sheet);
  ASSERT_EQ(sheet.groupRows().size(), 2u);
  EXPECT_TRUE(sheet.groupRows()[0]->property("chosen").toBool());
  // The whole group, alias a and role reviewer.
  EXPECT_EQ(sheet.recipientPicker()->count(), 3);
  sheet.recipientPicker()->setCurrentIndex(1);
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so the test
  // emits it itself.
  emit sheet.recipientPicker()->activated(1);
  EXPECT_EQ(sheet.recipient(), "a");
  EXPECT_EQ(sheet.sendButton()->text(), "멤버에게 보내기");
  sheet.groupRows()[1]->click();
  EXPECT_EQ(sheet.chosen(), 1);
  EXPECT_EQ(sheet.recipient(), "");
  EXPECT_EQ(sheet.recipientPicker()->currentText(), "그룹 전체");
  EXPECT_EQ(sheet.sendButton()->text(), "그룹에 보내기");
  // The rows are fetched again after the click instead of reusing earlier pointers.
  ASSERT_EQ(sheet.groupRows().size(), 2u);
  EXPECT_TRUE(sheet.groupRows()[1]->property("chosen").toBool());
}

// One rig serves all the cases, so a pick that was not used up would leak into the next sheet.
TEST(WorkgroupSheet, ThePreSelectionChoosesAGroupAndAMemberOnceWithoutOverflow) {
  WorkgroupRig rig;
  rig.start();
  rig.others({{"SA", "a1"}, {"SB", "b1"}, {"SC", "c1"}});
  rig.server.service().addWorkgroup("g1", {rig.me(), {"a", "quv-mac", "SA", "coder"}});
  rig.server.service().addWorkgroup("g2", {rig.me(), {"b", "quv-mac", "SB", "reviewer"}});
  rig.server.service().addWorkgroup("g3", {rig.me(), {"c", "quv-mac", "SC", "coder"}});
  struct Case {
    // Counted from 1 and wider than int, so both the subtraction and the narrowing to an index
    // need a range check first.
    std::optional<std::int64_t> number;
    std::optional<std::string> who;
    int chosen;
    std::string recipient;
    std::optional<std::string> error;
  };
  // With three groups, 1 to 3 are valid and 2 gives index 1. Every other number falls back to 0
  // without an error. INT64_MIN is there because taking 1 from it would overflow, and the two
  // maxima because they lie far past the end. A role without a number finds its group, and the
  // recipient becomes the holder's alias: "reviewer" gives index 1 and "b".
  const std::vector<Case> cases{
      {2, std::nullopt, 1, "", std::nullopt},
      {5, std::nullopt, 0, "", std::nullopt},
      {0, std::nullopt, 0, "", std::nullopt},
      {-1, std::nullopt, 0, "", std::nullopt},
      {INT_MAX, std::nullopt, 0, "", std::nullopt},
      {INT64_MAX, std::nullopt, 0, "", std::nullopt},
      {INT64_MIN, std::nullopt, 0, "", std::nullopt},
      {std::nullopt, "reviewer", 1, "b", std::nullopt},
      {3, "c", 2, "c", std::nullopt},
  };
  for (const Case& c : cases) {
    // -999 labels the case without a number; no case uses it as a real one.
    SCOPED_TRACE(c.number.value_or(-999));
    // Both values are set before the sheet is built, just as the composer would leave them.
    rig.d().workgroupPick = c.number;
    rig.d().workgroupSendWho = c.who;
    WorkgroupSheet sheet(*rig.model, *rig.view, rig.options());
    sheet.show();
    loaded(sheet);
    EXPECT_EQ(sheet.chosen(), c.chosen);
    EXPECT_EQ(sheet.recipient(), c.recipient);
    EXPECT_EQ(sheet.error(), c.error);
    EXPECT_EQ(*rig.d().workgroupPick, std::nullopt);
    EXPECT_EQ(*rig.d().workgroupSendWho, std::nullopt);
  }

  // A role nobody holds keeps its text after the load's sessions arrived, until the next load.
  rig.d().workgroupSendWho = std::string("tester");
  WorkgroupSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  loaded(sheet);
  ASSERT_TRUE(sheet.error().has_value());
  // The load goes on to the sessions after the name failed to resolve, and their success must not
  // wipe that error.
  EXPECT_FALSE(sheet.sessions().empty()) << "the sessions step ran";
  EXPECT_EQ(textOf(&sheet, "error"), dispatch_text::line(*sheet.error()));
  EXPECT_EQ(*rig.d().workgroupSendWho, std::nullopt);
  // The name was used up by the first load, so this one has nothing to resolve and clears the
  // error.
  reload(rig, sheet);
  EXPECT_EQ(sheet.error(), std::nullopt);
  sheet.close();

  // The composer's "/workgroup" hand-off goes through the same two values and opens the sheet.
  AppModelSlash slash(*rig.model, {});
  slash.showWorkgroup(3, std::string("c"));
  EXPECT_EQ(*rig.d().dispatchSheet, DispatchSheet::workgroup);
  WorkgroupSheet handed(*rig.model, *rig.view, rig.options());
  handed.show();
  loaded(handed);
  // Number 3 is index 2, the group g3 where c is a member.
  EXPECT_EQ(handed.chosen(), 2);
  EXPECT_EQ(handed.recipient(), "c");
  EXPECT_EQ(*rig.d().workgroupPick, std::nullopt);
  EXPECT_EQ(*rig.d().workgroupSendWho, std::nullopt);
}

// Follows the ticks through a refused attempt, a successful one and a reload that drops a session.
TEST(WorkgroupSheet, BundlingNeedsARoleSendsTheTickedSessionsInListOrderAndReloadsUntickGoneOnes) {
  WorkgroupRig rig;
  rig.start();
  rig.others({{"SA", "alpha2"}, {"SB", "beta"}, {"SC", "gamma"}});
  rig.server.service().addWorkgroup("g1", {rig.me(), {"a", "quv-mac", "SA", ""}});
  rig.server.service().addWorkgroup("g2", {rig.me(), {"b", "quv-mac", "SB", ""}});
  WorkgroupSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  loaded(sheet);
  ASSERT_EQ(sheet.sessionBoxes().size(), 3u) << "this session gets no box";
  EXPECT_FALSE(sheet.bundleButton()->isEnabled());
  // Moves off the default group, so that the later check can tell a kept index from a reset one.
  sheet.choose(1);
  // Ticked in reverse on purpose: SC before SA. The request below lists SA first, so the order
  // comes from the list and not from the clicks.
  sheet.sessionBoxes()[2]->click();
  sheet.sessionBoxes()[0]->click();
  EXPECT_TRUE(sheet.bundleButton()->isEnabled());

  // Without a role, nothing goes out.
  sheet.bundleButton()->click();
  EXPECT_EQ(sheet.error(), workgroup_text::noRoleCreate());
  EXPECT_TRUE(rig.server.service().calls("dispatch_workgroup_create").empty());

  rig.setPersona("lead");
  // The refusal kept the ticks, so the same click now goes through.
  sheet.bundleButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return sheet.doneText().has_value(); }));
  // The done text can appear before the load that follows is over, so the groups and boxes are
  // read only after it.
  settled(sheet);
  const auto calls = rig.server.service().calls("dispatch_workgroup_create");
  ASSERT_EQ(calls.size(), 1u);
  // This session is not among the members sent, only the ticked ones.
  EXPECT_EQ(calls[0].arguments.jsonString(),
            R"({"members":[{"client_kind":"quv-mac","session_id":"SA"},{"client_kind":"quv-mac","session_id":"SC"}]})");
  EXPECT_TRUE(sheet.doneText()->starts_with("만들었습니다: ")) << *sheet.doneText();
  EXPECT_EQ(sheet.error(), std::nullopt);
  // Success clears the ticks, while the refusal above did not.
  EXPECT_TRUE(sheet.marked().empty());
  EXPECT_EQ(sheet.groups()->size(), 3u);
  EXPECT_EQ(sheet.chosen(), 1) << "the chosen index stays";
  EXPECT_FALSE(sheet.sessionBoxes()[0]->isChecked());

  // A ticked session the next load no longer reports is unticked.
  sheet.sessionBoxes()[1]->click();
  sheet.sessionBoxes()[2]->click();
  ASSERT_EQ(sheet.marked().size(), 2u);
  rig.server.service().removeSession("quv-mac", "SC");
  reload(rig, sheet);
  // A mark is keyed by client kind and session id, not by row, so SB stays ticked although the
  // list changed.
  EXPECT_EQ(sheet.marked(), (std::set<std::string>{"quv-mac/SB"}));
  ASSERT_EQ(sheet.sessionBoxes().size(), 2u);
  EXPECT_TRUE(sheet.sessionBoxes()[1]->isChecked());
}

TEST(WorkgroupSheet, LeavingTellsTheGroupAndChoosesTheFirst) {
  WorkgroupRig rig;
  rig.start();
  rig.others({{"SA", "a1"}, {"SB", "b1"}});
  rig.server.service().addWorkgroup("g1", {rig.me(), {"a", "quv-mac", "SA", ""}});
  rig.server.service().addWorkgroup("g2", {rig.me(), {"b", "quv-mac", "SB", ""}});
  WorkgroupSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  loaded(sheet);
  sheet.choose(1);
  // Taken before leaving, because picked() is another group afterwards.
  const std::string label = workgroup_text::label(*sheet.picked());
  sheet.leaveButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return sheet.doneText().has_value(); }));
  settled(sheet);
  EXPECT_EQ(*sheet.doneText(), "나갔습니다: " + label);
  EXPECT_EQ(textOf(&sheet, "done"), *sheet.doneText());
  EXPECT_EQ(rig.server.service().calls("dispatch_workgroup_leave")[0].arguments.jsonString(), R"({"workgroup_id":"g2"})");
  ASSERT_EQ(sheet.groups()->size(), 1u);
  // Index 1 no longer exists in a list of one, so the choice returns to the first group.
  EXPECT_EQ(sheet.chosen(), 0);
  EXPECT_EQ(sheet.picked()->id, "g1");
}

TEST(WorkgroupSheet, SendingAddressesTheGroupOrAMemberWithHopZero) {
  WorkgroupRig rig;
  rig.start();
  rig.others({{"SA", "a1"}, {"SB", "b1"}});
  rig.server.service().addWorkgroup("g1", {rig.me(), {"a", "quv-mac", "SA", "reviewer"}, {"b", "quv-mac", "SB", ""}});
  WorkgroupSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  loaded(sheet);
  // A copy, so that the expected label does not depend on loads that follow a send.
  const Workgroup group = *sheet.picked();
  struct Case {
    std::string recipient;
    std::string to;
    std::string target;
    // Sessions reached: the whole group of three counts 2, since the sender is left out.
    std::int64_t recipients;
  };
  // The role "reviewer" goes out as the alias of its holder, a, so the server is given a member
  // and not a role.
  for (const Case& c : {Case{"", R"({"kind":"workgroup","workgroup_id":"g1"})", workgroup_text::label(group), 2},
                        Case{"reviewer", R"({"alias":"a","kind":"workgroup_member","workgroup_id":"g1"})",
                             "워크그룹 멤버 a (reviewer)", 1}}) {
    SCOPED_TRACE(c.recipient);
    sheet.setRecipient(c.recipient);
    // The first line is the title and the rest the body.
    sheet.editor()->setPlainText("제목\n본문");
    QTest::keyClick(sheet.editor(), Qt::Key_Return, Qt::ControlModifier);
    // The editor is emptied only once the message went out, so this waits for success and not
    // merely for the end of the work.
    ASSERT_TRUE(pumpUntil([&] { return sheet.editor()->toPlainText().isEmpty() && !sheet.busy(); }));
    const auto sends = rig.server.service().calls("dispatch_send");
    ASSERT_FALSE(sends.empty());
    // The recorded calls add up over the cases, so the last one belongs to this case.
    const JSONValue& arguments = sends.back().arguments;
    EXPECT_EQ(arguments.find("to")->jsonString(), c.to);
    // The same for both kinds of recipient: a message to one member still carries its workgroup.
    EXPECT_EQ(arguments.find("extensions")->jsonString(),
              R"({"execution":{"auto":true,"hop":0,"workgroup_id":"g1"}})");
    const std::string done = *sheet.doneText();
    const std::string head = "보냈습니다: " + c.target + " (" + std::to_string(c.recipients) + "개 세션)";
    EXPECT_TRUE(done.starts_with(head)) << done;
    EXPECT_GT(done.size(), head.size()) << "the encryption notes follow";
    EXPECT_EQ(sheet.recipient(), c.recipient) << "the recipient stays";
  }

  // A title over 200 characters is not sent and the text stays.
  const std::size_t sent = rig.server.service().calls("dispatch_send").size();
  // 201 characters is the first length over the limit.
  const QString longTitle = QString(201, QChar(u'가')) + QStringLiteral("\nbody");
  sheet.editor()->setPlainText(longTitle);
  sheet.send();
  ASSERT_TRUE(sheet.error().has_value());
  EXPECT_TRUE(sheet.error()->starts_with("보내지 못했습니다: 너무 깁니다")) << *sheet.error();
  EXPECT_EQ(sheet.editor()->toPlainText(), longTitle);

  // A member that left is no longer picked: its own text, without the prefix.
  sheet.setRecipient("b");
  // Leaves as SB itself, so the app learns of it only from the next load.
  rig.server.service().answer("quv-mac", "SB", "dispatch_workgroup_leave", JSONValue(JSONObject{{"workgroup_id", "g1"}}));
  // Unlike a change of group, a reload keeps the recipient, so send() still aims at b and fails
  // when it looks the name up in the new member list.
  reload(rig, sheet);
  sheet.editor()->setPlainText("hello");
  sheet.send();
  ASSERT_TRUE(sheet.error().has_value());
  EXPECT_FALSE(sheet.error()->starts_with("보내지 못했습니다")) << *sheet.error();
  EXPECT_EQ(*sheet.error(), sheet.picked()->pick("b").error().describe());
  // Neither refused message reached the server: the count is the one taken before the long title.
  EXPECT_EQ(rig.server.service().calls("dispatch_send").size(), sent);
}

// The switch is the inverse of a set: workgroupOff holds the sessions switched off, so a session
// that is absent counts as on.
TEST(WorkgroupSheet, TheSwitchFollowsWorkgroupOffAndIsOffLimitsWithoutASession) {
  WorkgroupRig rig;
  rig.start();
  WorkgroupSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  loaded(sheet);
  EXPECT_TRUE(sheet.autoSwitch()->isChecked());
  EXPECT_TRUE(sheet.autoSwitch()->isEnabled());
  sheet.autoSwitch()->click();
  EXPECT_EQ(sheet.doneText(), std::string(workgroup_text::off));
  EXPECT_TRUE(rig.loopsModel().workgroupOff->contains(rig.self));
  EXPECT_FALSE(sheet.autoSwitch()->isChecked());
  sheet.autoSwitch()->click();
  EXPECT_EQ(sheet.doneText(), std::string(workgroup_text::on));
  EXPECT_FALSE(rig.loopsModel().workgroupOff->contains(rig.self));
  // Switching on leaves a run count of zero for the session.
  EXPECT_EQ(rig.loopsModel().workgroupRuns().at(rig.self), 0);

  // Switched off elsewhere (the composer's /workgroup stop): the switch follows at once.
  rig.model->setWorkgroupAuto(false, rig.self);
  EXPECT_TRUE(pumpUntil([&] { return !sheet.autoSwitch()->isChecked(); }));

  // No session selected: on, disabled, the no-role line, and bundling refused.
  rig.model->setSelectedID(std::nullopt);
  EXPECT_TRUE(pumpUntil([&] { return !sheet.autoSwitch()->isEnabled(); }));
  // The session is still in workgroupOff from the step above, yet the switch shows on, because
  // with nothing selected there is no entry to look up.
  EXPECT_TRUE(sheet.autoSwitch()->isChecked());
  EXPECT_FALSE(sheet.autoSwitch()->isEnabled());
  EXPECT_EQ(textOf(&sheet, "role"), dispatch_text::line(workgroup_text::roleLine("")));
  // Called directly because no box is ticked and the button is therefore disabled. The role is
  // checked even so.
  sheet.create();
  EXPECT_EQ(sheet.error(), workgroup_text::noRoleCreate());
}

// A load asks for the groups and then the sessions. A failure in the second step counts as a
// failed load and is retried, while having no server at all is not.
TEST(WorkgroupSheet, ASessionsStepThatFailsIsRetriedAndNoServerIsNot) {
  {
    WorkgroupRig rig;
    rig.start();
    // Only the sessions step is scripted to fail, so the groups step answers normally in each
    // load.
    rig.server.service().script("dispatch_sessions", {MCPToolAnswer{R"({"error":"down"})", true}});
    rig.server.service().script("dispatch_sessions", {MCPToolAnswer{R"({"error":"down"})", true}});
    WorkgroupSheet sheet(*rig.model, *rig.view, rig.options());
    std::vector<double> at;
    // Records fake time, so the schedule can be compared exactly.
    QObject::connect(&sheet.driver(), &DispatchSheetDriver::loadStarted, [&] { at.push_back(rig.time.now()); });
    sheet.show();
    ASSERT_TRUE(pumpUntil([&] { return at.size() == 2 && !sheet.busy(); }));
    EXPECT_EQ(sheet.error(), "down");
    EXPECT_TRUE(sheet.groups().has_value()) << "the groups step had answered";
    rig.time.advanceTo(1.0);
    ASSERT_TRUE(pumpUntil([&] { return at.size() == 3 && !sheet.busy(); }));
    // The first load and its immediate retry fall at 0, the one after the back-off at 1.0.
    EXPECT_EQ(at, (std::vector<double>{0, 0, 1.0}));
    EXPECT_EQ(sheet.error(), std::nullopt);
    EXPECT_EQ(sheet.driver().reconnector()->phase(), ReconnectMachine::Phase::idle);
  }
  WorkgroupRig rig;
  // Set before start(). Nothing listens on this port, so the connection cannot succeed.
  rig.dispatchURL = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/mcp";
  rig.start(false);
  // The sheet is built only after the client has stopped connecting, so that its load meets a
  // settled lack of a server.
  ASSERT_TRUE(pumpUntil([&] { return !rig.mcp->mcp()->isConnecting(true); }));
  WorkgroupSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  loaded(sheet);
  EXPECT_EQ(sheet.error(), DispatchError::noServer().describe());
  EXPECT_EQ(textOf(&sheet, "noGroups"), std::string(workgroup_text::none));
  // Far beyond the back-off seen above, so a pending retry would have fired by now.
  rig.time.advanceTo(300);
  pumpTurns(5);
  // No reconnector was created at all, which is stronger than one that is idle.
  EXPECT_EQ(sheet.driver().reconnector(), nullptr);
  EXPECT_EQ(sheet.driver().loads(), 1);
}

}  // namespace
}  // namespace quv::app
