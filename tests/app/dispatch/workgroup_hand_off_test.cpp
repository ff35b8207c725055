// The "/workgroup" commands' hand-off to the workgroup sheet, typed into the real composer rules and slash
// executor over the app model and the fake dispatch server: the pending pick the command leaves, the group
// and member the sheet's first load picks from it, the resolver's messages, and no sheet or pick at all
// without a dispatch session; a pick that waits through a failed load.
#include <QtWidgets/QWidget>

#include "app/composer/app_model_composer.h"
#include "app/composer/app_model_slash.h"
#include "app/composer/composer_controller.h"
#include "app/composer/slash_executor.h"
#include "app/dispatch/workgroup_sheet.h"
#include "app/model/dispatch/dispatch_model.h"
#include "core/composer/slash_replies.h"
#include "sheet_rig.h"

namespace quv::app {
namespace {

using test::pumpTurns;
using test::pumpUntil;
using Member = test::FakeDispatchService::Member;

// The rig with the composer's rules and the executor the composer gives them.
struct HandOffRig : SheetRig {
  // Other installations made by other(), owned by the rig so that they last until the test ends.
  std::vector<std::unique_ptr<test::Device>> devices;
  std::unique_ptr<AppModelComposer> port;
  ComposerDraft draft;
  std::unique_ptr<ComposerController> controller;
  std::unique_ptr<AppModelSlash> slash;
  std::unique_ptr<SlashExecutor> executor;

  // Everything here is built from *model, so it comes after start() and not in a constructor.
  void ready(bool online = true) {
    start(online);
    port = std::make_unique<AppModelComposer>(*model);
    controller = std::make_unique<ComposerController>(*port, draft);
    slash = std::make_unique<AppModelSlash>(*model, SlashServices{});
    executor = std::make_unique<SlashExecutor>(*slash, *model->env().timers);
    controller->setSlashExecutor(executor.get());
  }
  // Without this, members would go in reverse order of declaration, and the executor would be
  // destroyed before the controller that was given its raw pointer. The controller goes first,
  // then the executor, while the slash object it was built on still exists.
  ~HandOffRig() {
    controller.reset();
    executor.reset();
  }
  // Sends a line as the composer would: send() takes no text, so the line goes into the draft
  // first. The two turns let work queued by the command run before the caller checks anything.
  void type(const std::string& line) {
    controller->draftEdited(line);
    controller->send(false);
    pumpTurns(2);
  }
  // Reads self, so it is valid only after ready().
  Member me() const { return {"me", "quv-mac", self, ""}; }
  // Each call announces a new installation: alias "a" gives session "Sa", agent "aa" and workspace
  // "wa". A member that belongs to two groups must therefore be made once and reused.
  Member other(const std::string& alias, const std::string& persona) {
    const std::string session = "S" + alias;
    devices.push_back(device(session, "a" + alias, "w" + alias));
    return {alias, "quv-mac", session, persona};
  }
};

// The command only leaves a pick behind; the sheet's first load resolves it against the groups the
// server reports. That is why the cases that end in an error still open the sheet.
TEST(WorkgroupHandOff, TypedCommandsPickTheGroupAndTheMemberOnTheFirstLoad) {
  struct Case {
    const char* name;
    std::function<void(HandOffRig&)> groups;
    std::string line;
    // Zero-based, while the command counts from 1: "/workgroup send 2" gives 1. A number out of
    // range falls back to 0.
    int chosen;
    // The alias the sheet settles on; empty means the whole group.
    std::string recipient;
    std::optional<std::string> error;  // exact; a text ending in "…" is a beginning and the rest an end
  };
  // "coder" is held in g1 and g2 and "reviewer" in g3, while each alias other than "me" is in one
  // group.
  const auto three = [](HandOffRig& r) {
    r.server.service().addWorkgroup("g1", {r.me(), r.other("a", "coder")});
    r.server.service().addWorkgroup("g2", {r.me(), r.other("b", "coder")});
    r.server.service().addWorkgroup("g3", {r.me(), r.other("c", "reviewer")});
  };
  const auto two = [](HandOffRig& r) {
    r.server.service().addWorkgroup("g1", {r.me(), r.other("a", "coder")});
    r.server.service().addWorkgroup("g2", {r.me(), r.other("b", "coder")});
  };
  const std::vector<Case> cases{
      {"window 2 of three", three, "/workgroup send 2", 1, "", std::nullopt},
      {"window 5 of two", two, "/workgroup send 5", 0, "", std::nullopt},
      {"window without a number", three, "/workgroup", 0, "", std::nullopt},
      {"send to an alias in the one group",
       [](HandOffRig& r) { r.server.service().addWorkgroup("g1", {r.me(), r.other("a", "coder"), r.other("b", "")}); },
       "/workgroup send b", 0, "b", std::nullopt},
      {"send to a member found in two of three groups",
       [](HandOffRig& r) {
         // One member placed in two groups, so the alias alone does not settle the group. The
         // message counts all 3 groups, not the 2 that contain x.
         const Member shared = r.other("x", "coder");
         r.server.service().addWorkgroup("g1", {r.me(), shared});
         r.server.service().addWorkgroup("g2", {r.me(), shared});
         r.server.service().addWorkgroup("g3", {r.me(), r.other("c", "reviewer")});
       },
       "/workgroup send x", 0, "", "워크그룹이 3개입니다. 번호를 주세요 (/workgroup 으로 봅니다)"},
      {"send with number 5 of two", two, "/workgroup send 5 a", 0, "", "그런 워크그룹이 없습니다: 5 (1 ~ 2)"},
      {"send to its own alias",
       [](HandOffRig& r) { r.server.service().addWorkgroup("g1", {r.me(), r.other("a", "coder")}); },
       "/workgroup send 1 me", 0, "", "…다른 멤버가 없습니다"},
      {"send to a role two others hold",
       [](HandOffRig& r) {
         // No alias is called "coder", so the word is taken as a role, and two holders make it
         // ambiguous.
         r.server.service().addWorkgroup("g1", {r.me(), r.other("a", "coder"), r.other("b", "coder")});
       },
       "/workgroup send coder", 0, "", "역할 \"coder\"인 멤버가 2명입니다 (a, b) — 별칭을 주세요"},
      {"any form while the list is empty", [](HandOffRig&) {}, "/workgroup send a", 0, "",
       "이 세션은 워크그룹에 없습니다"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, so that no group, pick or sheet carries over to the next.
    HandOffRig rig;
    rig.ready();
    c.groups(rig);
    rig.type(c.line);
    EXPECT_EQ(*rig.d().dispatchSheet, DispatchSheet::workgroup);
    WorkgroupSheet sheet(*rig.model, *rig.view, rig.options());
    sheet.show();
    // An idle sheet may simply not have begun, so a started load and a group list are required as
    // well.
    ASSERT_TRUE(pumpUntil([&] { return sheet.groups().has_value() && sheet.driver().loads() > 0 && !sheet.busy(); }));
    EXPECT_EQ(sheet.chosen(), c.chosen);
    EXPECT_EQ(sheet.recipient(), c.recipient);
    if (c.error && c.error->starts_with("…")) {
      ASSERT_TRUE(sheet.error().has_value());
      // The ellipsis takes several bytes, so its own size is cut off rather than one character.
      EXPECT_TRUE(sheet.error()->ends_with(c.error->substr(std::string("…").size()))) << *sheet.error();
    } else {
      EXPECT_EQ(sheet.error(), c.error);
    }
    // Used once: nothing is pending after the load.
    EXPECT_EQ(*rig.d().workgroupPick, std::nullopt);
    EXPECT_EQ(*rig.d().workgroupSendWho, std::nullopt);
  }
}

TEST(WorkgroupHandOff, WithoutADispatchSessionNoSheetOpensAndNothingIsPending) {
  HandOffRig rig;
  rig.ready();
  // Cleared only after ready(), because start() waits for this session to be announced.
  rig.d().dispatchSession = std::nullopt;
  pumpTurns(2);
  // Gives both a number and a name, so that either one left pending would show up below.
  rig.type("/workgroup send 2 a");
  EXPECT_EQ(*rig.d().dispatchSheet, std::nullopt);
  EXPECT_EQ(*rig.d().workgroupPick, std::nullopt);
  EXPECT_EQ(*rig.d().workgroupSendWho, std::nullopt);
  EXPECT_EQ(*rig.model->state().notice, std::string(slash_commands::noDispatch));
}

TEST(WorkgroupHandOff, APickWaitsThroughAFailedLoadAndAppliesAtTheFirstSuccessfulRetry) {
  HandOffRig rig;
  rig.ready();
  rig.server.service().addWorkgroup("g1", {rig.me(), rig.other("a", "coder")});
  rig.server.service().addWorkgroup("g2", {rig.me(), rig.other("b", "reviewer")});
  // The first failure is retried at once, the second after the back-off.
  rig.server.service().script("dispatch_workgroups", {MCPToolAnswer{R"({"error":"down"})", true}});
  // Two scripted failures serve the first load and its immediate retry; the third load gets the
  // service's real answer.
  rig.server.service().script("dispatch_workgroups", {MCPToolAnswer{R"({"error":"down"})", true}});
  rig.type("/workgroup send 2 b");
  WorkgroupSheet sheet(*rig.model, *rig.view, rig.options());
  int loads = 0;
  // Connected before show(), so that the first load is counted too.
  QObject::connect(&sheet.driver(), &DispatchSheetDriver::loadStarted, [&] { ++loads; });
  sheet.show();
  ASSERT_TRUE(pumpUntil([&] { return loads == 2 && !sheet.busy(); }));
  EXPECT_EQ(sheet.error(), "down");
  // Still the number as typed, not an index: a failed load must not use up the pick.
  EXPECT_EQ(*rig.d().workgroupPick, 2);
  EXPECT_EQ(*rig.d().workgroupSendWho, std::string("b"));
  // Fake time and a fixed jitter make the back-off end by 1.0 without a real wait.
  rig.time.advanceTo(1.0);
  ASSERT_TRUE(pumpUntil([&] { return loads == 3 && !sheet.busy(); }));
  // Number 2 becomes index 1, which is g2, the group that holds b.
  EXPECT_EQ(sheet.chosen(), 1);
  EXPECT_EQ(sheet.recipient(), "b");
  EXPECT_EQ(sheet.error(), std::nullopt);
  EXPECT_EQ(*rig.d().workgroupPick, std::nullopt);
  EXPECT_EQ(*rig.d().workgroupSendWho, std::nullopt);
}

}  // namespace
}  // namespace quv::app
