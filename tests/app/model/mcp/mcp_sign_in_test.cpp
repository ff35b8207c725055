// MCP servers that sign in: the device sign-in of a server's own OIDC client on the shared sign-in sheet,
// against the fake OIDC server and a loopback streamable-HTTP MCP server (the fake dispatch server) that
// takes only the client's bearer token; and the reconnection of the servers that use the account's token.
#include <algorithm>
#include <fstream>

#include "../account_rig.h"
#include "app/model/mcp/mcp_model.h"
#include "support/fake_dispatch_server.h"
#include "support/fake_oidc.h"

namespace quv::app {
namespace {

namespace oidc_wire = test::oidc_wire;

constexpr std::string_view clientToken = "client-token-1";

// The account signed in to the organisation server, with the MCP topic over its real account topic.
struct SignInRig {
  AccountRig a;
  test::FakeDispatchServer server{std::make_shared<test::FakeDispatchService>(), std::string(clientToken)};
  MCPModels* mcp = nullptr;

  SignInRig() {
    a.storeSignIn("organization");
    a.saveServer("organization");
  }
  ~SignInRig() {
    if (a.model && mcp) {
      if (auto close = mcp->closeAllMCP(std::chrono::seconds(0))) close();
    }
  }
  std::string serverJSON(const std::string& name, const std::string& clientID) const {
    std::string text = R"({"name":")" + name + R"(","url":")" + server.url() + R"(","auth":"org")";
    if (!clientID.empty()) text += R"(,"auth_client_id":")" + clientID + "\"";
    return text + "}";
  }
  void make() {
    auto recording = test::recordingTopics(a.setup);
    a.model = std::make_unique<AppModel>(a.t->env, [&](AppModel& m) {
      ModelTopics topics = recording(m);
      auto account = std::make_unique<AccountModels>(m, a.options);
      a.topic = account.get();
      topics.account = std::move(account);
      auto made = std::make_unique<MCPModels>(m, MCPOptions{.jitter = [] { return 0.5; }});
      mcp = made.get();
      topics.mcp = std::move(made);
      return topics;
    });
    // The restore signs in and reloads the servers with the account's.
    ASSERT_TRUE(pumpUntil([&] { return a.a().session->has_value(); }));
  }
  bool settled() const {
    for (const auto& row : *mcp->mcpStatuses) {
      if (row.state.kind == MCPServerStatus::Kind::connecting) return false;
    }
    return !mcp->mcpStatuses->empty();
  }
  MCPServerStatus::Kind kind(std::size_t row) const { return (*mcp->mcpStatuses).at(row).state.kind; }
  // The server "org" on `account`, using the account's token, as the user's only server; connected.
  static std::string orgServer(const test::FakeDispatchServer& account) {
    return R"({"name":"org","url":")" + account.url() + R"(","auth":"org"})";
  }
  void connectOrg(const test::FakeDispatchServer& account) {
    a.writeSettings(R"({"mcp_servers":[)" + orgServer(account) + "]}");
    make();
    mcp->reloadMCP();
    ASSERT_TRUE(pumpUntil([&] { return settled(); }, 30s));
    ASSERT_EQ(kind(0), MCPServerStatus::Kind::connected);
  }
};

TEST(MCPSignIn, AServersOwnSignInShowsItsTitleAndTheServerConnectsWithTheClientToken) {
  SignInRig rig;
  rig.a.writeSettings(R"({"mcp_servers":[)" + rig.serverJSON("tools", "mcp-client") + "," +
                      rig.serverJSON("more", "mcp-client") + "]}");
  rig.make();
  rig.mcp->reloadMCP();
  ASSERT_TRUE(pumpUntil([&] { return rig.settled(); }, 30s));
  EXPECT_NE(rig.kind(0), MCPServerStatus::Kind::connected);
  // Two servers with one client id share one login.
  EXPECT_EQ(rig.mcp->clientLogins().size(), 1u);

  std::vector<std::optional<SignInState>> states;
  QObject::connect(&rig.a.a().publisher, &Publisher::changed, [&](Field field) {
    if (field.is(AccountField::signIn)) states.push_back(*rig.a.a().signIn);
  });
  rig.a.oidc.answer(oidc_wire::tokenRoute, oidc_wire::token(std::string(clientToken), "rt-c", std::nullopt, 3600));
  rig.mcp->startClientLogin((*rig.mcp->effectiveServers)[0]);
  EXPECT_EQ(*rig.a.a().signIn, SignInState::starting("tools (MCP 서버)"));
  ASSERT_TRUE(rig.a.pumpStepping([&] { return !rig.a.a().signIn->has_value(); }));
  ASSERT_GE(states.size(), 3u);
  ASSERT_TRUE(states[1] && states[1]->kind == SignInState::Kind::code);
  EXPECT_EQ(states[1]->server, "tools (MCP 서버)");
  ASSERT_TRUE(pumpUntil([&] { return rig.settled() && rig.kind(0) == MCPServerStatus::Kind::connected; }, 30s));
  EXPECT_EQ(rig.kind(1), MCPServerStatus::Kind::connected);
}

TEST(MCPSignIn, WithoutAClientIDOrSignedOutTheSheetIsUntouched) {
  SignInRig rig;
  rig.a.writeSettings(R"({"mcp_servers":[)" + rig.serverJSON("plain", "") + "]}");
  rig.make();
  rig.mcp->startClientLogin((*rig.mcp->effectiveServers)[0]);
  EXPECT_FALSE(rig.a.a().signIn->has_value());

  MCPServerConfig other = (*rig.mcp->effectiveServers)[0];
  other.authClientID = "not-listed";
  rig.mcp->startClientLogin(other);
  EXPECT_FALSE(rig.a.a().signIn->has_value());

  rig.a.a().signOut();
  EXPECT_TRUE(rig.mcp->clientLogins().empty());
  other.authClientID = "mcp-client";
  rig.mcp->startClientLogin(other);
  EXPECT_FALSE(rig.a.a().signIn->has_value());
}

TEST(MCPSignIn, CancellingTheSheetClosesItWithoutText) {
  SignInRig rig;
  rig.a.oidc.standing(oidc_wire::deviceRoute,
                      oidc_wire::deviceAuthorization("dc", "CODE", "https://example.test/d", 600, 5));
  rig.a.oidc.standing(oidc_wire::tokenRoute, oidc_wire::tokenError("authorization_pending"));
  rig.a.writeSettings(R"({"mcp_servers":[)" + rig.serverJSON("tools", "mcp-client") + "]}");
  rig.make();
  rig.mcp->startClientLogin((*rig.mcp->effectiveServers)[0]);
  ASSERT_TRUE(pumpUntil([&] {
    return rig.a.a().signIn->has_value() && (*rig.a.a().signIn)->kind == SignInState::Kind::code;
  }));
  rig.a.a().cancelSignIn();
  pumpTurns(20);
  EXPECT_FALSE(rig.a.a().signIn->has_value());
}

TEST(MCPSignIn, AnUnchangedListReconnectsOnlyTheServersOfTheAccountToken) {
  SignInRig rig;
  test::FakeDispatchServer accountServer{std::make_shared<test::FakeDispatchService>(), "at-1"};
  ASSERT_NO_FATAL_FAILURE(rig.connectOrg(accountServer));
  const auto before = *rig.mcp->effectiveServers;
  const std::size_t reloads = rig.a.setup.log->only({"dispatch.setupDispatch"}).size();
  rig.mcp->reconnectSignedInMCP();
  EXPECT_EQ(rig.mcp->mcpStatuses->at(0).state.kind, MCPServerStatus::Kind::connected);
  ASSERT_TRUE(pumpUntil([&] { return rig.settled(); }, 30s));
  EXPECT_EQ(*rig.mcp->effectiveServers, before);
  EXPECT_EQ(rig.a.setup.log->only({"dispatch.setupDispatch"}).size(), reloads);

  // A changed list reloads everything.
  rig.a.writeSettings(R"({"mcp_servers":[]})");
  rig.mcp->reconnectSignedInMCP();
  EXPECT_EQ(rig.a.setup.log->only({"dispatch.setupDispatch"}).size(), reloads + 1);
}

TEST(MCPSignIn, AfterTheAccountTokenIsRenewedTheReconnectedServerCarriesTheNewBearer) {
  SignInRig rig;
  test::FakeDispatchServer accountServer{std::make_shared<test::FakeDispatchService>(), "at-1"};
  ASSERT_NO_FATAL_FAILURE(rig.connectOrg(accountServer));

  // The sign-in server renews the account's token; the MCP server takes only the new one from now on. The
  // answer stands: a request of the old connection refused meanwhile renews the token again.
  const std::size_t before = accountServer.http().requests().size();
  rig.a.oidc.standing(oidc_wire::tokenRoute, oidc_wire::token("at-2", "rt-2", std::nullopt, 3600));
  ASSERT_TRUE(rig.a.a().signedInAccount()->renewAccessToken({}));
  accountServer.acceptOnly("at-2");
  rig.mcp->reconnectSignedInMCP();
  // The rows stay connected throughout; the new connection is up once it has listed its tools.
  ASSERT_TRUE(pumpUntil(
      [&] {
        const auto seen = accountServer.http().requests();
        for (std::size_t i = before; i < seen.size(); ++i) {
          if (seen[i].body.contains("\"tools/list\"") && seen[i].header("Authorization") == "Bearer at-2") return true;
        }
        return false;
      },
      30s));
  ASSERT_TRUE(pumpUntil([&] { return rig.settled() && !rig.mcp->mcpTools().empty(); }, 30s));
  EXPECT_EQ(rig.kind(0), MCPServerStatus::Kind::connected);
}

TEST(MCPSignIn, AReplacedOrganisationKeyAndARecoveredManagedFileReloadOnceEach) {
  SignInRig rig;
  test::FakeDispatchServer accountServer{std::make_shared<test::FakeDispatchService>(), "at-1"};
  rig.a.options.removeOrgKeyFile = [](const std::filesystem::path&) -> std::expected<void, files::FileError> {
    return {};
  };
  ASSERT_NO_FATAL_FAILURE(rig.connectOrg(accountServer));
  // Every reload sets dispatch up again once after publishing its list; so do a sign-in and a settings change.
  auto setups = [&] { return rig.a.setup.log->only({"dispatch.setupDispatch"}).size(); };
  const std::size_t start = setups();

  // The same organisation server stays in force: still signed in, the servers reloaded once.
  rig.a.a().removeOrgKey();
  EXPECT_EQ(setups(), start + 1);
  ASSERT_TRUE(*rig.a.a().account);
  ASSERT_TRUE(pumpUntil([&] { return rig.settled(); }, 30s));
  EXPECT_EQ(rig.kind(0), MCPServerStatus::Kind::connected);

  // A managed file that breaks only shows; its recovery restores the account and reloads once, with the
  // organisation key state now in force.
  auto writeManaged = [&](const std::string& text) {
    std::filesystem::create_directories(rig.a.t->env.paths.managedSettings.parent_path());
    std::ofstream(rig.a.t->env.paths.managedSettings, std::ios::trunc) << text;
  };
  writeManaged("{broken");
  rig.a.model->recheckManaged();
  ASSERT_TRUE(rig.a.model->state().managedProblem->has_value());
  EXPECT_EQ(setups(), start + 1);
  writeManaged(R"({"mcp_servers":[)" + SignInRig::orgServer(accountServer) + "]}");
  const auto before = *rig.a.a().account;
  rig.a.model->recheckManaged();
  EXPECT_FALSE(rig.a.model->state().managedProblem->has_value());
  EXPECT_EQ(setups(), start + 3) << "the settings change and one reload";
  ASSERT_TRUE(rig.mcp->managedMCPServers->has_value());
  // The restored account takes over; its list is the same, so only its token's servers reconnect. The
  // account is in place before the sign-in's last steps, which set dispatch up once more.
  ASSERT_TRUE(pumpUntil([&] { return *rig.a.a().account && *rig.a.a().account != before; }, 30s));
  ASSERT_TRUE(pumpUntil([&] { return setups() >= start + 4; }, 30s));
  ASSERT_TRUE(pumpUntil([&] { return rig.settled() && rig.kind(0) == MCPServerStatus::Kind::connected; }, 30s));
  EXPECT_EQ(setups(), start + 4) << "the sign-in's own set-up, and no further reload";
  EXPECT_EQ(rig.mcp->builtInMCPNames(), MCPModels::Names{});
}

}  // namespace
}  // namespace quv::app
