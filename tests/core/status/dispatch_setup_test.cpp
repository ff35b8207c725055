/*
 * Checks how settings, server entries, folder names and saved events become a session's dispatch
 * identity, and how the status chip words it. The remote-session cases write real settings files
 * into a temporary folder and load them through the settings stack, so the order of the layers is
 * tested along with the final answer. The other tests pass plain values. Throughout, an empty
 * optional means that there is no usable answer, while an empty string is a value of its own.
 */
#include "core/status/dispatch_setup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/settings/settings_stack.h"
#include "core/status/dispatch_status.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

// Only a JSON boolean counts as a decision. A managed "yes" is skipped and the user's true
// decides, whereas a managed false or true overrules the user. A user value of 1 is no boolean
// either, so the result stays off.
TEST(SessionRemote, ManagedThenUserLayerDecides) {
  struct Case {
    std::optional<std::string> managed;  // the file's text; nothing: no managed file
    std::string user;
    std::string project;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {R"({"session_remote": "yes"})", R"({"session_remote": true})", "{}", true},
      {R"({"session_remote": false})", R"({"session_remote": true})", "{}", false},
      {std::nullopt, R"({"session_remote": true})", "{}", true},
      {std::nullopt, R"({"session_remote": 1})", "{}", false},
      {std::nullopt, "{}", R"({"session_remote": true})", false},  // the project's own files never count
      {R"({"session_remote": true})", R"({"session_remote": false})", "{}", true},
  };
  for (const Case& c : cases) {
    // Created inside the loop so that a managed.json written for one case cannot be found by the
    // next.
    test::TempDir dir;
    const auto user = dir.write("settings.json", c.user);
    dir.write("project/.quv/config.local.json", c.project);
    std::optional<std::filesystem::path> managed;
    if (c.managed) managed = dir.write("managed.json", *c.managed);
    const LoadedSettings settings = SettingsStack{user, dir.path() / "project", managed}.load();
    EXPECT_EQ(session_remote::enabled(settings), c.enabled) << c.managed.value_or("-") << " " << c.user;
  }
}

TEST(DispatchSetup, PresenceOfTheFirstDispatchServer) {
  const MCPServerConfig plain{.name = "files", .url = "https://files.example/mcp"};
  const MCPServerConfig first{.name = "d1", .url = "https://one.example/mcp/", .dispatch = true};
  const MCPServerConfig broken{.name = "d0", .url = "not a url", .dispatch = true};
  const MCPServerConfig second{.name = "d2", .url = "https://two.example/mcp", .dispatch = true};
  // The entry without the dispatch flag is passed over. The address keeps its scheme and host, and
  // the path "/mcp/" is replaced by "/v1/presence".
  EXPECT_EQ(dispatch_setup::presenceURL({plain, first, second}), "https://one.example/v1/presence");
  EXPECT_EQ(dispatch_setup::presenceURL({broken, second}), std::nullopt);  // later servers are not tried
  EXPECT_EQ(dispatch_setup::presenceURL({plain}), std::nullopt);
}

TEST(DispatchSetup, SessionFillsWorkspaceAndPathHash) {
  const DispatchSession named = dispatch_setup::session("s1", "/home/u/My Project/", "desk", "", "s0", "reviewer");
  // The workspace comes from the last folder name, with the space turned into a hyphen: "My
  // Project" gives "My-Project". The hash is taken of the path without its trailing slash, so both
  // spellings of one folder hash alike.
  EXPECT_EQ(named, (DispatchSession{"s1", "desk", "My-Project", dispatch::pathHash("/home/u/My Project"), "s0",
                                    "reviewer"}));
  // A workspace that is passed in wins over the folder's name "p".
  EXPECT_EQ(dispatch_setup::session("s1", "/home/u/p", "", "given", "", "").workspace, "given");
  // A folder name with nothing usable left gives no workspace and so no path hash.
  const DispatchSession bare = dispatch_setup::session("s1", "/home/u/...", "", "", "", "");
  EXPECT_EQ(bare.workspace, "");
  EXPECT_EQ(bare.pathHash, "");
}

TEST(DispatchSetup, NewAndSavedNames) {
  // Three outcomes are possible: a name, an empty string that clears the name (blank input or a
  // lone hyphen), and nothing for refused input. Spaces and tabs around the name are trimmed but a
  // newline is not, so "desk\n" is refused.
  const std::vector<std::pair<std::string, std::optional<std::string>>> typed = {
      {" - ", ""}, {"", ""}, {"  \t", ""}, {"a b", std::nullopt}, {"a!", std::nullopt},
      {" desk-1.x ", "desk-1.x"}, {"desk\n", std::nullopt}, {"-desk", std::nullopt},
  };
  for (const auto& [text, name] : typed) EXPECT_EQ(dispatch_setup::newName(text), name) << text;

  const WallTime t{};
  SessionEvent odd = SessionEvent::dispatchName("x", t);
  // The event keeps its kind, but its payload is now a plain string, as a damaged session record
  // could hold.
  odd.payload = JSONValue("just text");
  const std::vector<SessionEvent> named = {SessionEvent::dispatchName("desk", t), SessionEvent::persona("p", t)};
  const std::vector<SessionEvent> cleared = {SessionEvent::dispatchName("desk", t), SessionEvent::dispatchName("", t)};
  const std::vector<SessionEvent> invalid = {SessionEvent::dispatchName("desk", t),
                                             SessionEvent::dispatchName("bad name", t)};
  // The persona event after the name is of another kind and does not hide it.
  EXPECT_EQ(dispatch_setup::savedName(named, false), "desk");
  EXPECT_EQ(dispatch_setup::savedName(named, true), std::nullopt);
  // A cleared name comes back as an empty string and not as nothing, so a caller can tell
  // "removed" from "never set".
  EXPECT_EQ(dispatch_setup::savedName(cleared, false), "");
  // The last name event decides even when it is invalid; the earlier "desk" is not used in its
  // place. The damaged payload below behaves the same way.
  EXPECT_EQ(dispatch_setup::savedName(invalid, false), std::nullopt);
  EXPECT_EQ(dispatch_setup::savedName({SessionEvent::dispatchName("desk", t), odd}, false), std::nullopt);
  EXPECT_EQ(dispatch_setup::savedName({}, false), std::nullopt);
}

TEST(DispatchStatus, ChipTextAndHelp) {
  // The chip counts waiting requests when there are some, here 3, and leaves that part out at 0.
  // The missing workspace is named in the help but not on the chip.
  const DispatchStatus offline(DispatchSession{.id = "s"}, DispatchLink::offline, 3);
  EXPECT_EQ(offline.text, "dispatch 이름 없음 · 오프라인 · 요청 3건");
  EXPECT_EQ(offline.help,
            "quv-dispatch에서 이 세션의 주소: 이름 없음 · 작업 공간 없음. 마지막 활성 신호가 서버에 닿지 "
            "않았습니다(로그인, 네트워크, 서버 오류). 20초마다 다시 보냅니다. 눌러서 받은 요청을 봅니다.");
  const DispatchStatus connecting(DispatchSession{.id = "s", .workspace = "web"}, DispatchLink::connecting, 0);
  EXPECT_EQ(connecting.text, "dispatch 이름 없음 · 작업 공간 web · 연결 중");
  EXPECT_EQ(connecting.help,
            "quv-dispatch에서 이 세션의 주소: 이름 없음 · 작업 공간 web. 첫 활성 신호를 보내는 중입니다. 눌러서 활성 "
            "세션을 보고, 이름을 바꾸거나 다른 세션에 보냅니다.");
  // With an agent name the chip drops the workspace, and being online adds no word of its own. The
  // help still gives the full address.
  const DispatchStatus online(DispatchSession{.id = "s", .agent = "desk", .workspace = "web"}, DispatchLink::online,
                              0);
  EXPECT_EQ(online.text, "dispatch desk");
  EXPECT_EQ(online.help,
            "quv-dispatch에서 이 세션의 주소: 이름 desk · 작업 공간 web. 눌러서 활성 세션을 보고, 이름을 바꾸거나 "
            "다른 세션에 보냅니다.");
}

}  // namespace
}  // namespace quv
