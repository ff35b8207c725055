// How the permission gate treats WorkflowSetup calls: every apply takes the ordinary path of a call that
// writes; plans, doctor and status run unasked.
#include <gtest/gtest.h>

#include "engine/policy/permissions/permission_gate.h"
#include "support/temp_dir.h"
#include "engine/workflow/setup/setup_tool.h"

namespace quv::workflow {
namespace {

using Kind = PermissionDecision::Kind;
using Mode = PermissionMode;

// Runs a call through the gate the way its verdict depends on the tool: readsOnly() judges the
// input and its answer goes into evaluate(). The factory yields no environment, so no verdict here
// can rest on a clone or on GitLab.
Kind decide(Mode mode, const std::vector<std::string>& allow, const std::string& input,
            const std::vector<std::string>& session = {}) {
  const WorkflowSetupTool tool([](const std::filesystem::path&) { return std::optional<SetupEnv>(); });
  const test::TempDir folder;
  const auto gate =
      PermissionGate::make(mode, PermissionRules{allow, {}, {}}, session, folder.path().string(), "/root");
  EXPECT_TRUE(gate.has_value());
  const JSONValue value = JSONValue::parse(input).value();
  return gate->evaluate(tool.spec().name, value, tool.readsOnly(value, folder.path()), false).kind;
}

// For "ci" this gives {"action":"ci","mode":"apply","confirm":true}.
std::string apply(std::string_view action) {
  return R"({"action":")" + std::string(action) + R"(","mode":"apply","confirm":true})";
}

TEST(WorkflowSetupPermission, AppliesAskAndReadsRunUnasked) {
  for (const char* action : {"labels", "protect", "ci", "bootstrap", "init", "upgrade"}) {
    EXPECT_EQ(decide(Mode::defaultMode, {}, apply(action)), Kind::ask) << action;
    // Accepting edits does not cover an apply; it asks as in the default mode.
    EXPECT_EQ(decide(Mode::acceptEdits, {}, apply(action)), Kind::ask) << action;
    // The bare tool name is enough for every action in the list, whether it comes from the allow
    // rules or, next, from the session.
    EXPECT_EQ(decide(Mode::defaultMode, {"WorkflowSetup"}, apply(action)), Kind::allow) << action;
    EXPECT_EQ(decide(Mode::acceptEdits, {}, apply(action), {"WorkflowSetup"}), Kind::allow) << action;
    EXPECT_EQ(decide(Mode::bypassPermissions, {}, apply(action)), Kind::allow) << action;
    // Plan mode refuses an apply outright instead of asking.
    EXPECT_EQ(decide(Mode::plan, {}, apply(action)), Kind::deny) << action;
    EXPECT_EQ(decide(Mode::autoMode, {}, apply(action)), Kind::ask) << action;
    EXPECT_EQ(decide(Mode::defaultMode, {}, R"({"mode":"plan","action":")" + std::string(action) + "\"}"),
              Kind::allow)
        << action;
  }
  for (const char* action : {"doctor", "status"}) {
    // The input still says apply and confirm:true, yet it is allowed: for these two the action
    // decides, not the mode.
    EXPECT_EQ(decide(Mode::defaultMode, {}, apply(action)), Kind::allow) << action;
    EXPECT_EQ(decide(Mode::plan, {}, R"({"action":")" + std::string(action) + "\"}"), Kind::allow) << action;
  }
}

}  // namespace
}  // namespace quv::workflow
