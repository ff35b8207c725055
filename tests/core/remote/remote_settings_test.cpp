/*
 * Checks who may switch the remote link on and how its state is put into words. The first two
 * tests feed RemoteSettings::enabled, once with hand-made layers and once with what SettingsStack
 * loads from disk, and expect the managed layer to decide before the user one. The policy test
 * maps each kind of organisation key state to allowed or not, and the last test pins the exact
 * status lines.
 */
#include "core/remote/remote_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/remote/remote_status_text.h"
#include "core/settings/settings_stack.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

// A settings layer as it is on disk: a file read and parsed, or no file at all.
std::optional<JSONObject> layer(const test::TempDir& tmp, const char* name, const char* content) {
  // Null content stands for a missing file, which differs from "{}", a file that is there but sets
  // nothing.
  if (!content) return std::nullopt;
  const auto path = tmp.write(name, content);
  auto value = JSONValue::parse(tmp.read(name));
  EXPECT_TRUE(value && value->isObject()) << path;
  return *value->asObject();
}

TEST(RemoteSettings, ManagedLayerFirstThenUserElseOff) {
  struct Case {
    const char* managed;
    const char* user;
    bool enabled;
  };
  // A managed value counts only when it is a real boolean: "yes" is passed over, so the user's
  // true wins, while a managed false beats the user's true. A dotted "remote.enabled" key is not
  // read as a path, and with no usable value in either layer the answer is off.
  const Case cases[] = {
      {nullptr, nullptr, false},
      {nullptr, R"({"remote": {"enabled": true}})", true},
      {"{}", R"({"remote": {"enabled": true}})", true},
      {R"({"remote": {"enabled": false}})", R"({"remote": {"enabled": true}})", false},
      {R"({"remote": {"enabled": true}})", R"({"remote": {"enabled": false}})", true},
      {R"({"remote": {"enabled": "yes"}})", R"({"remote": {"enabled": true}})", true},
      {R"({"remote": {"enabled": 1}})", nullptr, false},
      {R"({"remote": true})", R"({"remote": {"enabled": false}})", false},
      {nullptr, R"({"remote.enabled": true})", false},
      {nullptr, R"({"remote": {"enabled": null}})", false},
  };
  for (const auto& c : cases) {
    test::TempDir tmp;
    const auto managed = layer(tmp, "managed-settings.json", c.managed);
    const auto user = layer(tmp, "settings.json", c.user);
    EXPECT_EQ(RemoteSettings::enabled(managed ? &*managed : nullptr, user ? &*user : nullptr), c.enabled)
        << (c.managed ? c.managed : "-") << " / " << (c.user ? c.user : "-");
  }
}

// Loaded through the settings stack: a shared project file (or the local one) cannot switch the link on,
// while the user's file can unless the managed one says otherwise.
TEST(RemoteSettings, LoadedLayersOnlyManagedAndUserCount) {
  struct Case {
    const char* managed;
    const char* user;
    const char* project;
    const char* local;
    bool enabled;
  };
  const char* on = R"({"remote": {"enabled": true}})";
  const char* off = R"({"remote": {"enabled": false}})";
  // In the third case the project and local files both say off, yet the user's on still holds, so
  // those layers can neither enable nor disable the link.
  const Case cases[] = {
      {nullptr, nullptr, on, on, false},
      {nullptr, off, on, nullptr, false},
      {nullptr, on, off, off, true},
      {off, on, on, on, false},
      {on, nullptr, nullptr, nullptr, true},
  };
  for (const auto& c : cases) {
    // A new folder for each case, since load() would otherwise pick up files that an earlier case
    // wrote.
    test::TempDir tmp;
    SettingsStack stack{tmp.path() / "settings.json", tmp.path() / "project", tmp.path() / "managed.json"};
    if (c.managed) tmp.write("managed.json", c.managed);
    if (c.user) tmp.write("settings.json", c.user);
    if (c.project) tmp.write("project/.quv/config.json", c.project);
    if (c.local) tmp.write("project/.quv/config.local.json", c.local);
    // Reads the files, so it has to come after the writes above.
    const LoadedSettings loaded = stack.load();
    EXPECT_EQ(RemoteSettings::enabled(loaded), c.enabled)
        << (c.managed ? c.managed : "-") << " / " << (c.user ? c.user : "-") << " / "
        << (c.project ? c.project : "-") << " / " << (c.local ? c.local : "-");
  }
}

// With no key imported there is nothing to restrict the link. An imported key file must carry
// remoteEnabled, which is false by default, and a broken one denies.
TEST(RemotePolicy, KeyFileDecides) {
  OrgKeyFile on;
  on.remoteEnabled = true;
  const OrgKeyFile off;
  EXPECT_TRUE(RemotePolicy::allows(OrgKeyState{}));
  EXPECT_TRUE(RemotePolicy::allows(OrgKeyState{OrgKeyState::Imported{on, {}}}));
  EXPECT_FALSE(RemotePolicy::allows(OrgKeyState{OrgKeyState::Imported{off, {}}}));
  EXPECT_FALSE(RemotePolicy::allows(OrgKeyState{OrgKeyState::Broken{"bad signature"}}));
}

// The text is compared in full, so any change of wording has to be made here too. A count of zero
// keeps the same form as other counts.
TEST(RemoteStatusText, Lines) {
  EXPECT_EQ(RemoteStatusText::line({RemoteLinkState::Connected{3}}), "연결됨 · 올린 세션 3개");
  EXPECT_EQ(RemoteStatusText::line({RemoteLinkState::Connected{0}}), "연결됨 · 올린 세션 0개");
  EXPECT_EQ(RemoteStatusText::line({RemoteLinkState::Off{}}), "꺼짐");
  EXPECT_EQ(RemoteStatusText::line({RemoteLinkState::NoHost{}}),
            "호스트 없음: quv remote serve가 떠 있지 않습니다. 뜨면 2초 안에 붙습니다");
}

}  // namespace
}  // namespace quv
