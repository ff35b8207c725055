// The settings stack: which project files are refused and with which text, how the layers merge, how the
// permission lists and hooks are joined, which layer set a key, the typed getters, and real layer files
// that are missing, blank, not objects, folders or not UTF-8.
#include "core/settings/settings_stack.h"
#include "core/settings/settings_cache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// A text that does not parse, or is not an object, fails the test with that text in the message.
// EXPECT does not stop the test, so an empty object takes the place of the result, and the
// condition is repeated before the value is dereferenced.
JSONObject parse(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value && value->isObject()) << text;
  return value && value->isObject() ? *value->asObject() : JSONObject{};
}

// A folder with a user file, a project folder and a managed file, any of which may be left unwritten.
struct Stack {
  // The tests rely on a new Stack starting with no settings files, since a leftover layer would
  // change which value wins.
  test::TempDir dir;
  fs::path userFile() const { return dir.path() / "data" / "settings.json"; }
  fs::path project() const { return dir.path() / "project"; }
  fs::path managedFile() const { return dir.path() / "etc" / "managed-settings.json"; }

  // Writing the same layer twice leaves the later text in place, which the hooks test uses to
  // change the managed file between loads.
  void user(std::string_view text) const { dir.write("data/settings.json", text); }
  void projectFile(std::string_view text) const { dir.write("project/.quv/config.json", text); }
  void local(std::string_view text) const { dir.write("project/.quv/config.local.json", text); }
  void managed(std::string_view text) const { dir.write("etc/managed-settings.json", text); }

  // Passes all three paths whether or not the files were written. load() builds a new stack each
  // time, so a file changed between two loads is read again.
  SettingsStack stack() const { return SettingsStack{userFile(), project(), managedFile()}; }
  LoadedSettings load() const { return stack().load(); }
};

TEST(SettingsLayer, NamesLabelsAndLockReasons) {
  const struct {
    SettingsLayer layer;
    std::string_view raw, label;
    // Absent for the user layer, whose values can still be changed in the user settings. The other
    // layers carry the sentence telling why such a change has no effect.
    std::optional<std::string_view> reason;
  } cases[] = {
      {SettingsLayer::user, "user", "사용자", std::nullopt},
      {SettingsLayer::project, "project", "프로젝트",
       "프로젝트 설정(.quv/config.json)이 이 값을 정해서 사용자 설정을 바꿔도 적용되지 않습니다"},
      {SettingsLayer::local, "local", "프로젝트 로컬",
       "프로젝트 로컬 설정(.quv/config.local.json)이 이 값을 정해서 사용자 설정을 바꿔도 적용되지 않습니다"},
      {SettingsLayer::managed, "managed", "관리자", "관리자 설정(managed)이 정한 값이라 바꿀 수 없습니다"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings_layer::rawValue(c.layer), c.raw);
    EXPECT_EQ(settings_layer::fromRaw(c.raw), c.layer);
    EXPECT_EQ(settings_layer::label(c.layer), c.label);
    EXPECT_EQ(settings_layer::lockReason(c.layer), c.reason);
  }
  // The match is exact: another letter case, a leading space, an empty string or an unknown name
  // gives nullopt, not some default layer.
  for (std::string_view other : {"User", "", " user", "admin"}) EXPECT_EQ(settings_layer::fromRaw(other), std::nullopt);
}

// A violation is the dotted path of a member whose name the shared project file may not hold,
// nested ones included. One branch can give several paths: a.token is reported and then
// a.token.key inside it, while x.permissions ends the descent and its token is not listed. Names
// are compared as written, so Token and apiKey pass.
TEST(SettingsStack, Violations) {
  const struct {
    std::string_view object;
    // The vectors are compared element by element, so the order counts: B (0x42) comes before a
    // (0x61), and a before z (0x7A).
    std::vector<std::string> paths;
  } cases[] = {
      {R"({"model": "m", "web_search": {"api_key": "k"}})", {"web_search.api_key"}},
      // A protected key is looked into; a protected root is not.
      {R"({"a": {"token": {"key": 1}}})", {"a.token", "a.token.key"}},
      {R"({"x": {"permissions": {"token": 1}}})", {"x.permissions"}},
      // Arrays are never entered.
      {R"({"list": [{"api_key": "k"}, {"models": []}]})", {}},
      // Sorted by code points, whatever the member order.
      {R"({"telemetry": {}, "models": []})", {"models", "telemetry"}},
      {R"({"z": {"auth": 1}, "B": {"key": 1}, "a": {"base_url": 1}})", {"B.key", "a.base_url", "z.auth"}},
      {R"({"Token": 1, "apiKey": 2, "ui": {"thinking": "expanded"}})", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsStack::violations(parse(c.object)), c.paths) << c.object;
}

// The result pairs the index of the first offending server with the name of the key. The index
// counts every array element, so after the number 1 and the string "s" the object has index 2.
// When an entry holds both auth_client_id and auth, auth is reported although it is written
// second. An mcp_servers value that is not an array is not searched.
TEST(SettingsStack, MCPProtectedKey) {
  using Found = SettingsStack::MCPProtectedName;
  const struct {
    std::string_view object;
    std::optional<Found> found;
  } cases[] = {
      {R"({"mcp_servers": [{"name": "a"}, {"name": "b", "tls_pin_sha256": "x"}]})", Found{1, "tls_pin_sha256"}},
      {R"({"mcp_servers": [1, "s", {"auth_client_id": "c", "auth": {}}]})", Found{2, "auth"}},
      {R"({"mcp_servers": {"a": {"tls_pin_sha256": "x"}}})", std::nullopt},
      {R"({"mcp_servers": [{"name": "a", "url": "https://x"}]})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsStack::mcpProtectedKey(parse(c.object)), c.found) << c.object;
}

// Each refused project or local file gives exactly one problem, and none of its keys are used.
TEST(SettingsStack, RefusedFilesWithTheirTexts) {
  // The rows also fix which check speaks first when several apply. With models, telemetry and
  // remote in one file the text lists just models and telemetry, so the forbidden names come
  // before remote; with remote and session_remote together, remote is named. Presence is enough,
  // whatever the value: remote set to false or null is refused like true.
  const struct {
    std::string_view project, local;
    // For a server entry the text gives its position and key as mcpProtectedKey finds them,
    // counting from zero: a pin in the second entry becomes mcp_servers[1].tls_pin_sha256.
    std::string problem;
  } cases[] = {
      {R"({"model": "shared", "web_search": {"api_key": "k"}})", "",
       ".quv/config.json은 쓰지 않았습니다: 공유 프로젝트 파일에 둘 수 없는 키가 있습니다(web_search.api_key)"},
      {R"({"model": "shared", "models": [], "telemetry": {}, "remote": true})", "",
       ".quv/config.json은 쓰지 않았습니다: 공유 프로젝트 파일에 둘 수 없는 키가 있습니다(models, telemetry)"},
      {"", R"({"model": "shared", "remote": false})",
       "config.local.json은 쓰지 않았습니다: remote는 사용자 설정과 관리자 설정에만 둘 수 있습니다(저장소가 원격 "
       "접근을 열지 못하게)"},
      {R"({"model": "shared", "session_remote": null})", "",
       "config.json은 쓰지 않았습니다: session_remote는 사용자 설정과 관리자 설정에만 둘 수 있습니다(저장소가 "
       "quv-dispatch 서버 연결을 켜지 못하게)"},
      {R"({"model": "shared", "remote": null, "session_remote": true})", "",
       "config.json은 쓰지 않았습니다: remote는 사용자 설정과 관리자 설정에만 둘 수 있습니다(저장소가 원격 접근을 "
       "열지 못하게)"},
      {"", R"({"model": "shared", "mcp_servers": [{"name": "a"}, {"tls_pin_sha256": "x"}]})",
       "config.local.json은 쓰지 않았습니다: mcp_servers[1].tls_pin_sha256는 사용자 설정과 관리자 설정에만 둘 수 "
       "있습니다(프로젝트 파일이 신뢰할 서버를 정하지 못하게)"},
      {R"({"model": "shared", "mcp_servers": [{"auth": {"kind": "oidc"}}]})", "",
       "config.json은 쓰지 않았습니다: mcp_servers[0].auth는 사용자 설정과 관리자 설정에만 둘 수 있습니다(프로젝트 "
       "파일이 로그인 정보를 다른 서버로 보내지 못하게)"},
      {"", R"({"model": "shared", "mcp_servers": [{"auth_client_id": "c"}]})",
       "config.local.json은 쓰지 않았습니다: mcp_servers[0].auth_client_id는 사용자 설정과 관리자 설정에만 둘 수 "
       "있습니다(프로젝트 파일이 신뢰할 서버를 정하지 못하게)"},
  };
  for (const auto& c : cases) {
    Stack s;
    // The user file holds remote and session_remote as well, and must raise no problem for them.
    // Its model differs from the "shared" of the refused file, so getting "mine" shows that the
    // permitted keys of a refused file are dropped too.
    s.user(R"({"model": "mine", "remote": {"enabled": true}, "session_remote": true})");
    // An empty string in the table means the file is not written at all. Writing it blank would
    // add an empty layer and break the layer count checked below.
    if (!c.project.empty()) s.projectFile(c.project);
    if (!c.local.empty()) s.local(c.local);
    const LoadedSettings loaded = s.load();
    // Comparing the whole vector also catches a second problem reported for the same file.
    EXPECT_EQ(loaded.problems, std::vector<std::string>{c.problem});
    EXPECT_EQ(loaded.model(), "mine") << c.problem;
    EXPECT_EQ(loaded.layers.size(), 1u);
    // A key set only in the refused file is the user's, or no layer's.
    EXPECT_EQ(loaded.layer({"model"}), SettingsLayer::user);
    // Some rows set mcp_servers in the refused file and the user file never does, so naming a
    // layer here would mean the refused object was still being searched.
    EXPECT_EQ(loaded.layer({"mcp_servers"}), std::nullopt);
  }
}

TEST(SettingsStack, LocalFileMaySetWhatTheProjectFileMayNot) {
  Stack s;
  // These names are refused in the shared file but accepted here. The limits on remote,
  // session_remote and the protected server keys still hold for the local file, as the table of
  // refused files shows.
  s.local(R"({"permissions": {"allow": ["Read"]}, "models": [], "telemetry": {"exporter": "none"}, "token": 1})");
  const LoadedSettings loaded = s.load();
  EXPECT_TRUE(loaded.problems.empty());
  EXPECT_EQ(loaded.layer({"telemetry", "exporter"}), SettingsLayer::local);
  EXPECT_EQ(loaded.layer({"permissions", "allow"}), SettingsLayer::local);
}

// Objects merge member by member at each depth; for other pairings the overlay replaces the base.
// With {c: 1, d: 2} under {c: 3}, c becomes 3 and d survives, whereas the list [1, 2] under [3]
// becomes [3] and is not appended to. A null in the overlay is a value like the rest: it replaces
// an object and stays in the result instead of removing the key.
TEST(SettingsStack, Merge) {
  const struct {
    std::string_view base, overlay, merged;
  } cases[] = {
      {R"({"ui": {"thinking": "expanded", "x": 1}})", R"({"ui": {"thinking": "collapsed"}})",
       R"({"ui": {"thinking": "collapsed", "x": 1}})"},
      {R"({"ui": {"thinking": "expanded"}, "a": 1})", R"({"ui": null})", R"({"ui": null, "a": 1})"},
      {R"({"ui": null})", R"({"ui": {"x": 1}})", R"({"ui": {"x": 1}})"},
      {R"({"a": {"b": {"c": 1, "d": 2}}})", R"({"a": {"b": {"c": 3}}})", R"({"a": {"b": {"c": 3, "d": 2}}})"},
      {R"({"list": [1, 2], "s": {"k": 1}})", R"({"list": [3], "s": "text"})", R"({"list": [3], "s": "text"})"},
      {R"({})", R"({"n": null})", R"({"n": null})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JSONValue(SettingsStack::merge(parse(c.base), parse(c.overlay))), JSONValue(parse(c.merged)))
        << c.base << " + " << c.overlay;
  }
}

// A plain merge would let a later array replace an earlier one, so allow, ask and deny are joined
// separately. The join keeps first occurrences in layer order: [Read, Bash(ls)] and [Bash(ls),
// Edit] give [Read, Bash(ls), Edit]. A non-string element switches the join off for that list, and
// the merged value stands with its repeats. Managed arrays act per list: a managed deny leaves the
// joined allow in place.
TEST(SettingsStack, PermissionListsJoin) {
  // The first row needs the raw string delimiter j, because the quote after Bash(ls) would end a
  // plain raw string early.
  const struct {
    std::string_view user, local, managed;
    std::string_view permissions;  // the effective "permissions"
  } cases[] = {
      {R"j({"allow": ["Read", "Bash(ls)"]})j", R"j({"allow": ["Bash(ls)", "Edit"]})j", "",
       R"j({"allow": ["Read", "Bash(ls)", "Edit"]})j"},
      // One layer alone stays as written, repeats included.
      {R"({"allow": ["Read", "Read"]})", "", "", R"({"allow": ["Read", "Read"]})"},
      // An empty later list does not clear the earlier ones.
      {R"({"allow": ["Read"]})", R"({"allow": []})", "", R"({"allow": ["Read"]})"},
      // A number anywhere leaves the last layer's array alone.
      {R"({"allow": ["Read", 3]})", R"({"allow": ["Edit", "Edit"]})", "", R"({"allow": ["Edit", "Edit"]})"},
      {R"({"allow": ["Read"]})", R"({"allow": ["Edit", 3]})", "", R"({"allow": ["Edit", 3]})"},
      // A list that is not an array keeps the merged value.
      {R"({"deny": "Bash"})", R"({"deny": ["Edit"]})", "", R"({"deny": ["Edit"]})"},
      {R"({"deny": ["Edit"]})", R"({"deny": "Bash"})", "", R"({"deny": "Bash"})"},
      // Each list on its own; other members merge as usual.
      {R"({"allow": ["A"], "ask": ["Q"], "mode": 1})", R"({"ask": ["Q", "R"], "deny": ["D"], "mode": 2})", "",
       R"({"allow": ["A"], "ask": ["Q", "R"], "deny": ["D"], "mode": 2})"},
      // The managed arrays replace the joined list.
      {R"({"allow": ["Read"]})", R"({"allow": ["Edit"]})", R"({"allow": ["Grep"]})", R"({"allow": ["Grep"]})"},
      {R"({"allow": ["Read"]})", R"({"allow": ["Edit"]})", R"({"deny": ["Bash"]})",
       R"({"allow": ["Read", "Edit"], "deny": ["Bash"]})"},
  };
  for (const auto& c : cases) {
    Stack s;
    s.user("{\"permissions\": " + std::string(c.user) + "}");
    // An empty text leaves the file unwritten, so that layer takes no part in the join.
    if (!c.local.empty()) s.local("{\"permissions\": " + std::string(c.local) + "}");
    if (!c.managed.empty()) s.managed("{\"permissions\": " + std::string(c.managed) + "}");
    const LoadedSettings loaded = s.load();
    const JSONValue* permissions = loaded.value({"permissions"});
    // ASSERT and not EXPECT, because the pointer is dereferenced on the next line.
    ASSERT_NE(permissions, nullptr);
    EXPECT_EQ(*permissions, JSONValue(parse(c.permissions))) << c.user << " / " << c.local << " / " << c.managed;
  }
  // Layers without a "permissions" object take no part; a merged value that is no object is left alone.
  JSONObject merged = parse(R"({"permissions": ["x"]})");
  // The second argument holds the permissions value of each layer, with nullopt for a layer that
  // has none, and merged is changed in place. One layer does have an allow list here, and still
  // the array ["x"] must not be turned into an object.
  SettingsStack::joinPermissionLists(merged, {JSONValue(parse(R"({"allow": ["a"]})")), std::nullopt});
  EXPECT_EQ(JSONValue(merged), JSONValue(parse(R"({"permissions": ["x"]})")));
}

TEST(SettingsStack, HooksAreJoinedManagedFirst) {
  // The raw strings are cut inside the quotes around the command, which is inserted without
  // escaping. A command containing a quote or a backslash would break the JSON.
  const auto hook = [](std::string_view command) {
    return R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": ")" + std::string(command) + R"("}]}]}})";
  };
  // Flattens the Stop groups into their commands, in merged order. A missing Stop, or one that is
  // not an array, gives an empty list. Inside a group the pointers are dereferenced unchecked, so
  // the hooks written in this test must keep the shape that the helper above produces.
  const auto commands = [](const LoadedSettings& loaded) {
    std::vector<std::string> out;
    const JSONValue* stop = loaded.value({"hooks", "Stop"});
    if (!stop || !stop->isArray()) return out;
    for (const JSONValue& group : *stop->asArray()) {
      for (const JSONValue& entry : *group.find("hooks")->asArray()) out.push_back(*entry.find("command")->asString());
    }
    return out;
  };
  Stack s;
  s.user(hook("user"));
  s.projectFile(hook("project"));
  // Hook arrays are appended across layers, where the general merge would have kept just the
  // project's array.
  EXPECT_EQ(commands(s.load()), (std::vector<std::string>{"user", "project"}));
  s.managed(hook("managed"));
  // The managed layer comes last in the merge, yet its hooks go to the front of the joined array.
  EXPECT_EQ(commands(s.load()), (std::vector<std::string>{"managed", "user", "project"}));
  // Only the administrator's hooks.
  s.managed(R"({"allowManagedHooksOnly": true, "hooks": {"Stop": [{"hooks": [{"type": "command", "command": "m"}]}]}})");
  EXPECT_EQ(commands(s.load()), (std::vector<std::string>{"m"}));
  s.managed(R"({"allowManagedHooksOnly": true})");
  const LoadedSettings none = s.load();
  // With the flag set and no managed hooks, the hooks of the other layers are still dropped. The
  // key itself disappears from merged instead of staying as an empty object, so hooks() has no
  // value.
  EXPECT_FALSE(none.merged.contains("hooks"));
  EXPECT_EQ(none.hooks(), std::nullopt);
  // The flag counts only as the boolean true.
  s.managed(R"({"allowManagedHooksOnly": "true"})");
  EXPECT_EQ(commands(s.load()), (std::vector<std::string>{"user", "project"}));
}

TEST(LoadedSettings, FindAndLayer) {
  // An absent key and a key set to null are told apart: {"ui"} finds a JSON null and {"missing"}
  // finds nothing. A path that continues through a string or a null finds nothing, and an empty
  // path does not stand for the whole object.
  const JSONObject object = parse(R"({"model": "m", "ui": null, "a": {"b": {}, "c": {"d": false}}})");
  const struct {
    SettingsKeyPath path;
    std::optional<JSONValue> found;
  } cases[] = {
      {{"model"}, JSONValue("m")},
      {{"model", "x"}, std::nullopt},
      {{"ui"}, JSONValue(nullptr)},
      {{"ui", "thinking"}, std::nullopt},
      {{"a", "b"}, JSONValue(JSONObject{})},
      {{"a", "b", "x"}, std::nullopt},
      {{"a", "c", "d"}, JSONValue(false)},
      {{}, std::nullopt},
      {{"missing"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const JSONValue* found = LoadedSettings::find(c.path, object);
    // Copying through the pointer turns a null pointer into nullopt, so it cannot be mistaken for
    // a JSON null that was found.
    EXPECT_EQ(found ? std::optional<JSONValue>(*found) : std::nullopt, c.found) << c.path.size();
  }
  EXPECT_EQ(LoadedSettings::find({"model"}, JSONObject{}), nullptr);

  Stack s;
  s.user(R"({"model": "u", "ui": {"thinking": "expanded"}, "goal": {"tokenBudget": 5}})");
  s.local(R"({"model": "l", "ui": {"x": 1}})");
  s.managed(R"({"goal": {"verifierModel": "v"}})");
  const LoadedSettings loaded = s.load();
  // layer() names the highest layer holding that exact path, so a parent and its child can differ.
  // The local file sets ui.x and therefore owns ui, while ui.thinking is still the user's.
  EXPECT_EQ(loaded.layer({"model"}), SettingsLayer::local);
  EXPECT_EQ(loaded.layer({"ui", "thinking"}), SettingsLayer::user);
  EXPECT_EQ(loaded.layer({"ui"}), SettingsLayer::local);
  EXPECT_EQ(loaded.layer({"goal"}), SettingsLayer::managed);
  EXPECT_EQ(loaded.layer({"goal", "tokenBudget"}), SettingsLayer::user);
  EXPECT_EQ(loaded.layer({"nothing"}), std::nullopt);
  // The two goal members come from different files, so the options have to be built from the
  // merged object and not from the layer that owns goal.
  EXPECT_EQ(loaded.goalOptions().tokenBudget, 5);
  EXPECT_EQ(loaded.goalOptions().verifierModel, "v");
}

TEST(LoadedSettings, Getters) {
  // Fills merged and leaves the other two members empty, which is enough because the getters
  // tested here answer from merged alone.
  const auto with = [](std::string_view text) { return LoadedSettings{parse(text), {}, {}}; };
  // startMode: lenient names; never bypassPermissions.
  const std::pair<std::string_view, PermissionMode> modes[] = {
      {R"({})", PermissionMode::autoMode},
      {R"({"permissionMode": "bypassPermissions"})", PermissionMode::autoMode},
      {R"({"permissionMode": "yolo mode"})", PermissionMode::autoMode},
      {R"({"permissionMode": 3})", PermissionMode::autoMode},
      {R"({"permissionMode": "sometimes"})", PermissionMode::autoMode},
      {R"({"permissionMode": "plan"})", PermissionMode::plan},
      {R"({"permissionMode": " Accept-Edits "})", PermissionMode::acceptEdits},
      {R"({"permissionMode": "default"})", PermissionMode::defaultMode},
  };
  for (const auto& [text, mode] : modes) EXPECT_EQ(with(text).startMode(), mode) << text;

  // The accepted range runs from just above 0 up to and including 1. A number outside it, or one
  // written as a string, leaves the threshold unset and is not clamped.
  const std::pair<std::string_view, std::optional<double>> thresholds[] = {
      {R"({"autoCompact": {"threshold": 1}})", 1.0},     {R"({"autoCompact": {"threshold": 0.5}})", 0.5},
      {R"({"autoCompact": {"threshold": 0}})", std::nullopt},   {R"({"autoCompact": {"threshold": 1.5}})", std::nullopt},
      {R"({"autoCompact": {"threshold": -0.2}})", std::nullopt}, {R"({"autoCompact": {"threshold": "0.5"}})", std::nullopt},
  };
  for (const auto& [text, threshold] : thresholds) EXPECT_EQ(with(text).autoCompactThreshold(), threshold) << text;

  // Fractions are cut off: 2.9 gives 2, and 0.5 would give 0, which counts as unset. 9.2e18 still
  // fits below 2^63, about 9.223e18, and 9.3e18 does not. The range has to be checked on the
  // double, because converting an out-of-range one to a 64-bit integer is undefined behaviour in
  // C++.
  const std::pair<std::string_view, std::optional<std::int64_t>> tokens[] = {
      {R"({"autoCompact": {"tokens": 0.5}})", std::nullopt},
      {R"({"autoCompact": {"tokens": 2.9}})", 2},
      {R"({"autoCompact": {"tokens": 1}})", 1},
      {R"({"autoCompact": {"tokens": 120000}})", 120000},
      {R"({"autoCompact": {"tokens": -5}})", std::nullopt},
      {R"({"autoCompact": {"tokens": "100"}})", std::nullopt},
      {R"({"autoCompact": {"tokens": 9.2e18}})", 9'200'000'000'000'000'000},
      // Beyond the signed 64-bit range: unset, not a wrapped or clamped number.
      {R"({"autoCompact": {"tokens": 9.3e18}})", std::nullopt},
      {R"({"autoCompact": {"tokens": 1e300}})", std::nullopt},
  };
  for (const auto& [text, count] : tokens) EXPECT_EQ(with(text).autoCompactTokens(), count) << text;

  // An empty string counts as unset, but a single space is kept because the name is not trimmed.
  const std::pair<std::string_view, std::optional<std::string>> models[] = {
      {R"({"model": ""})", std::nullopt}, {R"({"model": " "})", " "}, {R"({"model": 3})", std::nullopt},
      {R"({"model": "claude"})", "claude"},
  };
  for (const auto& [text, model] : models) EXPECT_EQ(with(text).model(), model) << text;

  // Switches that are on unless a boolean says otherwise.
  EXPECT_TRUE(with("{}").autoCompact());
  // The string "no" here and the number 0 below are not booleans, so the switch stays on.
  EXPECT_TRUE(with(R"({"autoCompact": {"enabled": "no"}})").autoCompact());
  EXPECT_FALSE(with(R"({"autoCompact": {"enabled": false}})").autoCompact());
  EXPECT_TRUE(with(R"({"auto_memory": {"enabled": 0}})").autoMemory());
  EXPECT_FALSE(with(R"({"auto_memory": {"enabled": false}})").autoMemory());

  // The effort "high" is used even though enabled is false, so that flag does not turn reasoning
  // off here. The effort "max" falls back to the default Reasoning().
  EXPECT_EQ(with(R"({"thinking": {"enabled": false, "effort": "high"}})").reasoning(), Reasoning(true, "high"));
  EXPECT_EQ(with(R"({"thinking": {"effort": "max"}})").reasoning(), Reasoning());
  // lsp and hooks are handed over as raw JSON without a type check, so a string under hooks comes
  // back as that string.
  EXPECT_EQ(with(R"({"lsp": [1], "hooks": "x"})").lsp(), JSONValue(JSONArray{JSONValue(1)}));
  EXPECT_EQ(with(R"({"lsp": [1], "hooks": "x"})").hooks(), JSONValue("x"));
  EXPECT_EQ(with("{}").goalOptions(), goals::GoalOptions{});

  // Two values in this table disable the mode: the boolean true and the lowercase string
  // "disable". The string "true", the number 1 and the capitalised spelling do not.
  const std::pair<std::string_view, bool> bypass[] = {
      {R"({"permissions": {"disableBypassPermissionsMode": true}})", true},
      {R"({"permissions": {"disableBypassPermissionsMode": "disable"}})", true},
      {R"({"permissions": {"disableBypassPermissionsMode": "Disable"}})", false},
      {R"({"permissions": {"disableBypassPermissionsMode": "true"}})", false},
      {R"({"permissions": {"disableBypassPermissionsMode": false}})", false},
      {R"({"permissions": {"disableBypassPermissionsMode": 1}})", false},
      {R"({"permissions": {}})", false},
  };
  for (const auto& [text, disabled] : bypass) EXPECT_EQ(with(text).bypassDisabled(), disabled) << text;
}

TEST(SettingsStack, ManagedLayerSetsBypassDisabledButProjectCannot) {
  Stack s;
  // The shared file may not hold permissions, so it is refused whole and its flag never reaches
  // merged. The same text in the managed file takes effect on the next load, with the refused file
  // still in place.
  s.projectFile(R"({"permissions": {"disableBypassPermissionsMode": "disable"}})");
  EXPECT_FALSE(s.load().bypassDisabled());
  s.managed(R"({"permissions": {"disableBypassPermissionsMode": "disable"}})");
  EXPECT_TRUE(s.load().bypassDisabled());
}

// Real files: a missing file is no layer and no problem; a blank one an empty layer; each unusable file its
// own text, in layer order, and only that layer is dropped.
TEST(SettingsStack, LayerFiles) {
  {
    Stack s;
    const LoadedSettings loaded = s.load();
    EXPECT_TRUE(loaded.problems.empty());
    EXPECT_TRUE(loaded.layers.empty());
    EXPECT_TRUE(loaded.merged.empty());
  }
  {
    Stack s;
    s.user(" \n\t\r\n ");
    s.local("");
    const LoadedSettings loaded = s.load();
    EXPECT_TRUE(loaded.problems.empty());
    // The two blank files have entries with empty objects, while the project and managed files,
    // which were not written, have none.
    EXPECT_EQ(loaded.layers, (std::map<SettingsLayer, JSONObject>{{SettingsLayer::user, {}}, {SettingsLayer::local, {}}}));
  }
  Stack s;
  s.user(R"(["not", "an", "object"])");
  // A folder at this path exists but cannot be read as a file, so it must give the could-not-read
  // text and not pass as a missing file.
  fs::create_directories(s.project() / ".quv" / "config.json");
  // An ordinary literal, since a raw string would keep the escapes as text. The bytes 0xFF and
  // 0xFE never occur in UTF-8 and the rest is well-formed JSON, so the encoding alone makes this
  // file fail.
  s.local("{\"model\": \"\xff\xfe\"}");
  s.managed(R"({"model": "managed"})");
  const LoadedSettings loaded = s.load();
  const std::string root = s.dir.path().string();
  EXPECT_EQ(loaded.problems,
            (std::vector<std::string>{
                "사용자 설정이 JSON 객체가 아니라 쓰지 않았습니다: " + root + "/data/settings.json",
                "프로젝트 설정을 읽지 못했습니다: " + root + "/project/.quv/config.json",
                "프로젝트 로컬 설정을 읽지 못했습니다: " + root + "/project/.quv/config.local.json",
            }));
  EXPECT_EQ(loaded.layers.size(), 1u);
  EXPECT_EQ(loaded.model(), "managed");
  // A parse error and a JSON null are the not-an-object text too.
  for (std::string_view text : {"{", "null", "\"text\""}) {
    // A new Stack for each text leaves the other files missing, so the one expected problem can
    // come only from the managed file.
    Stack t;
    t.managed(text);
    EXPECT_EQ(t.load().problems, std::vector<std::string>{"관리자 설정이 JSON 객체가 아니라 쓰지 않았습니다: " +
                                                          t.managedFile().string()});
  }
}

TEST(SettingsStack, WithoutAFolderOnlyUserAndManagedAreRead) {
  Stack s;
  s.user(R"({"model": "u"})");
  s.projectFile(R"({"model": "p"})");
  s.managed(R"({"ui": {"x": 1}})");
  // The project file does exist. Passing nullopt for the folder keeps it out, and a model of "u"
  // instead of "p" shows that it was not read.
  const SettingsStack stack{s.userFile(), std::nullopt, s.managedFile()};
  EXPECT_EQ(stack.projectFile(), std::nullopt);
  EXPECT_EQ(stack.localFile(), std::nullopt);
  const LoadedSettings loaded = stack.load();
  EXPECT_EQ(loaded.model(), "u");
  EXPECT_EQ(loaded.layer({"ui", "x"}), SettingsLayer::managed);
  // With a folder given, the paths follow from it alone: the local file was never written and its
  // path is still returned.
  EXPECT_EQ(s.stack().projectFile(), s.project() / ".quv" / "config.json");
  EXPECT_EQ(s.stack().localFile(), s.project() / ".quv" / "config.local.json");
}

TEST(SettingsStack, TrustCheckGatesTheFolderLayers) {
  Stack s;
  // All three files set the same key, so the layer owning ui.from shows what was read: local if
  // the folder's files were used, user if neither was.
  s.user(R"({"ui": {"from": "user"}})");
  s.projectFile(R"({"ui": {"from": "project"}})");
  s.local(R"({"ui": {"from": "local"}})");
  const auto from = [](const LoadedSettings& loaded) { return loaded.layer({"ui", "from"}); };
  const struct {
    const char* name;
    // An unset optional and an empty TrustCheck mean opposite things: without a check the folder
    // layers are read, while a check that holds no function counts as a refusal.
    std::optional<TrustCheck> trust;
    SettingsLayer expected;
  } cases[] = {
      {"no check", std::nullopt, SettingsLayer::local},
      {"trusted", TrustCheck([](const std::string&) { return true; }), SettingsLayer::local},
      {"untrusted", TrustCheck([](const std::string&) { return false; }), SettingsLayer::user},
      {"empty check", TrustCheck{}, SettingsLayer::user},
  };
  for (const auto& c : cases) {
    SettingsStack stack = s.stack();
    stack.trust = c.trust;
    EXPECT_EQ(from(stack.load()), c.expected) << c.name;
    // The cache must not hand a trusted folder's settings to an untrusted load, nor the other way round.
    SettingsCache cache({}, std::make_shared<ManualClock>());  // the files are long written by its time
    // The accepting stack is loaded first to fill the cache. The second load has the same three
    // paths and, in the refusing rows, must still end at the user layer. The cache is new for each
    // row, so no entry carries over.
    SettingsStack trusted = s.stack();
    trusted.trust = TrustCheck([](const std::string&) { return true; });
    EXPECT_EQ(from(*cache.load(trusted)), SettingsLayer::local) << c.name;
    EXPECT_EQ(from(*cache.load(stack)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quv
