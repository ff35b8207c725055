// The settings catalogue, and the user-file edits behind it: setting one value at a key path, moving the
// old start mode out of user defaults, and edits from several threads and processes at once.
#include "core/settings/setting_item.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/settings/app_settings_file.h"
#include "core/settings/quv_strings.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// Turns expected JSON text into an object. Text that is not an object records a test failure and
// yields an empty object, so the caller can go on; EXPECT is used because the ASSERT macros need a
// function returning void.
JSONObject parse(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value && value->isObject()) << text;
  return value && value->isObject() ? *value->asObject() : JSONObject{};
}

// Keeps the order of the items, so comparing the result checks the order of a list as well as its
// members.
std::vector<std::string> ids(const std::vector<SettingItem>& items) {
  std::vector<std::string> out;
  for (const SettingItem& item : items) out.push_back(item.id());
  return out;
}

TEST(SettingItem, Catalogue) {
  // Each id is the item's key path joined with dots, and the list fixes the catalogue's order. A
  // new item must be added here at its place, and to the count for the general list if it belongs
  // there.
  EXPECT_EQ(ids(SettingItem::all()),
            (std::vector<std::string>{"permissionMode", "autoCompact.enabled", "autoCompact.threshold",
                                      "autoCompact.tokens", "auto_permission.model", "bypassPermissionsAccepted",
                                      "auto_memory.enabled", "goal.tokenBudget", "goal.verifierModel", "maxTurns",
                                      "ui.thinking", "thinking.enabled", "thinking.effort", "ui.autoUpdateDownload",
                                      "ui.autoUpdateInstall", "ui.updateNotice", "ui.promptSuggestion",
                                      "ui.awaySummary", "session_remote"}));
  const auto& general = SettingItem::general();
  // The 19 items of the whole catalogue less the three update items leave 16. This is an ASSERT
  // because front() on an empty list would be undefined.
  ASSERT_EQ(general.size(), 16u);
  EXPECT_EQ(general.front(), SettingItem::startMode());
  const auto effort = std::find(general.begin(), general.end(), SettingItem::thinkingEffort());
  // Stops the test before the iterator is advanced and dereferenced.
  ASSERT_NE(effort, general.end());
  // In the whole catalogue the three update items stand between these two; the general list leaves
  // them out, so the two become neighbours.
  EXPECT_EQ(*std::next(effort), SettingItem::promptSuggestion());
  EXPECT_EQ(ids(SettingItem::update()),
            (std::vector<std::string>{"ui.autoUpdateDownload", "ui.autoUpdateInstall", "ui.updateNotice"}));
  EXPECT_EQ(SettingItem::compactThreshold().key, (SettingsKeyPath{"autoCompact", "threshold"}));

  // Kinds and defaults.
  using Item = SettingItem;
  // Kind is a variant, so each comparison checks both which alternative an item holds and that
  // alternative's own default.
  EXPECT_EQ(SettingItem::startMode().kind, Item::Kind(Item::StartMode{}));
  EXPECT_EQ(SettingItem::compactThreshold().kind, Item::Kind(Item::Share{0.85}));
  EXPECT_EQ(SettingItem::bypassAccepted().kind, Item::Kind(Item::Bool{false}));
  EXPECT_EQ(SettingItem::autoUpdateInstall().kind, Item::Kind(Item::Bool{false}));
  EXPECT_EQ(SettingItem::sessionRemote().kind, Item::Kind(Item::Bool{false}));
  EXPECT_EQ(SettingItem::maxTurns().kind, Item::Kind(Item::Tokens{}));
  EXPECT_EQ(SettingItem::goalVerifierModel().kind, Item::Kind(Item::Model{}));
  EXPECT_EQ(SettingItem::thinking().kind,
            Item::Kind(Item::Choice{{{"collapsed", "접힘"}, {"expanded", "펼침"}}, "collapsed"}));
  // The empty string is a real picker value here, and it is the default: it stands for the model's
  // own effort.
  EXPECT_EQ(SettingItem::thinkingEffort().kind,
            Item::Kind(Item::Choice{{{"", "모델 기본"}, {"low", "low"}, {"medium", "medium"}, {"high", "high"}}, ""}));
}

TEST(SettingItem, TextsByteForByte) {
  const struct {
    const SettingItem& item;
    std::string_view label, detail;
  } cases[] = {
      {SettingItem::startMode(), "새 세션 권한 모드",
       "새 세션을 시작할 때의 권한 모드입니다. 세션 중에는 도구 막대에서 바꿉니다. yolo mode는 설정으로 정할 수 "
       "없습니다"},
      {SettingItem::bypassAccepted(), "yolo mode 확인 생략",
       "yolo mode로 바꿀 때 묻지 않습니다. 확인 창의 \"다음부터 묻지 않기\"가 켭니다. 사용자 설정에서만 쓰입니다"},
      {SettingItem::thinking(), "생각 과정 펼침",
       "생각 과정을 접어(걸린 시간 한 줄) 보일지 펼쳐 보일지 정합니다. 펼침이면 도구 결과도 모두 펼칩니다. Ctrl+O는 "
       "이번 실행에서만 바꿉니다"},
      {SettingItem::maxTurns(), "질문당 턴 상한",
       "질문 하나에 모델을 부르는 수의 상한입니다(목표의 자율 턴 포함). 이르면 \"턴 한도\"로 끝납니다. 비우면 "
       "없습니다. 하위 에이전트에는 적용되지 않습니다(하위 실행은 기본 100턴이고 settings.json의 agents.maxTurns로 "
       "바꿉니다)"},
      // Texts from the message tables, in Korean.
      {SettingItem::autoUpdateDownload(), "새 버전 자동 내려받기",
       "새 버전을 알게 되면 설치 파일을 미리 내려받아 확인해 둡니다(개발판만, 켜 두는 것을 권장합니다). 설치는 "
       "업데이트 구역의 버튼으로 하거나 \"새 버전 자동 설치\"를 켭니다"},
      {SettingItem::autoUpdateInstall(), "새 버전 자동 설치",
       "내려받아 둔 새 버전을 앱을 닫을 때 설치합니다(다시 시작하지 않습니다). 기본은 꺼짐입니다"},
      {SettingItem::updateNotice(), "업데이트 알림",
       "시작할 때와 6시간마다 새 버전을 확인해 알립니다. 알림을 누르면 개발판은 업데이트 창을, 정식판은 설치 파일을 "
       "받을 곳을 엽니다"},
      {SettingItem::sessionRemote(), "다른 PC 세션 연동",
       "다른 PC 세션을 쓰려면 여기서 켜 주세요. 꺼져 있으면 같은 PC 안에서만 주고받고, 다른 PC와는 연결하지 "
       "않습니다. 사용자 설정과 관리자 설정에서만 켤 수 있습니다"},
  };
  // Labels and details are compared as exact text, so a change of wording or spacing in the
  // catalogue has to be made here too.
  for (const auto& c : cases) {
    EXPECT_EQ(c.item.label, c.label);
    EXPECT_EQ(c.item.detail, c.detail);
  }
  // The third argument picks the language. The same message key gives the Korean label in the
  // table above.
  EXPECT_EQ(QuvStrings::t("desktop.settings.sessionRemoteLabel", {}, "en"), "Link sessions on other PCs");
}

TEST(SettingItem, UpdateItemsForTheRunningVersion) {
  // A plain version gets only the notice, while a dev pre-release such as 1.2.3-dev.4 gets the two
  // automatic update switches as well. An unknown version is treated like a plain one.
  EXPECT_EQ(ids(SettingItem::update(AppVersion::parse("1.2.3"))), std::vector<std::string>{"ui.updateNotice"});
  EXPECT_EQ(ids(SettingItem::update(AppVersion::parse("1.2.3-dev.4"))),
            (std::vector<std::string>{"ui.autoUpdateDownload", "ui.autoUpdateInstall", "ui.updateNotice"}));
  EXPECT_EQ(ids(SettingItem::update(std::nullopt)), std::vector<std::string>{"ui.updateNotice"});
}

TEST(AppSettingsFileSet, Table) {
  // Setting a value below a scalar replaces the scalar with an object, as with autoCompact: true.
  // Removing a.b.c empties b and then a, so both go and only z stays, but a parent that still has
  // another member is kept. An empty optional removes the key, whereas JSONValue(nullptr) writes a
  // JSON null.
  const struct {
    std::optional<std::string_view> before;  // nothing: no file
    SettingsKeyPath path;
    std::optional<JSONValue> value;
    std::string_view after;
  } cases[] = {
      {std::nullopt, {"thinking", "effort"}, JSONValue("high"), R"({"thinking": {"effort": "high"}})"},
      {R"({"autoCompact": true, "model": "m"})", {"autoCompact", "tokens"}, JSONValue(5000),
       R"({"autoCompact": {"tokens": 5000}, "model": "m"})"},
      {R"({"autoCompact": {"tokens": 5000}, "model": "m"})", {"autoCompact", "tokens"}, std::nullopt,
       R"({"model": "m"})"},
      {R"({"autoCompact": {"tokens": 5000, "enabled": false}})", {"autoCompact", "tokens"}, std::nullopt,
       R"({"autoCompact": {"enabled": false}})"},
      {R"({"autoCompact": true})", {"autoCompact", "tokens"}, std::nullopt, R"({})"},
      {R"({"a": {"b": {"c": 1}}, "z": 0})", {"a", "b", "c"}, std::nullopt, R"({"z": 0})"},
      {R"({"model": "m"})", {"nothing", "here"}, std::nullopt, R"({"model": "m"})"},
      {R"({"model": "m"})", {"model"}, JSONValue(nullptr), R"({"model": null})"},
      {R"({"session_remote": false})", {"session_remote"}, JSONValue(true), R"({"session_remote": true})"},
  };
  for (const auto& c : cases) {
    // Each row gets its own directory, so no row sees a file left by the one before it.
    test::TempDir dir;
    if (c.before) dir.write("settings.json", *c.before);
    const AppSettingsFile file(dir.path());
    // A failed set would make the load below meaningless, so it ends the test; the row is named by
    // its starting text.
    ASSERT_TRUE(file.set(c.path, c.value)) << c.before.value_or("(none)");
    auto object = file.load();
    ASSERT_TRUE(object);
    // Both sides are compared as parsed values, so spacing and key order play no part here. The
    // exact bytes are checked once, after the loop.
    EXPECT_EQ(JSONValue(*object), JSONValue(parse(c.after))) << c.before.value_or("(none)");
  }
  // Removing what is not there still rewrites the file in the sorted form.
  test::TempDir dir;
  dir.write("settings.json", R"({"b": 1, "a": 2})");
  ASSERT_TRUE(AppSettingsFile(dir.path()).set({"c"}, std::nullopt));
  // The file started as b before a on one line. It ends sorted, indented by two spaces and closed
  // with a newline.
  EXPECT_EQ(dir.read("settings.json"), "{\n  \"a\": 2,\n  \"b\": 1\n}\n");
}

TEST(AppSettingsFileSet, ArrayFileIsNotTouched) {
  test::TempDir dir;
  dir.write("settings.json", "[1, 2]");
  auto failed = AppSettingsFile(dir.path()).set({"model"}, JSONValue("m"));
  // The error may be looked at only when the set failed, hence the ASSERT before error() is used.
  ASSERT_FALSE(failed);
  // The load error comes as a pointer, which is checked before it is dereferenced.
  ASSERT_NE(failed.error().load(), nullptr);
  EXPECT_EQ(*failed.error().load(), AppSettingsFile::LoadError::notAnObject());
  // The bytes must be the same as before: a file whose top level is not an object is refused, not
  // replaced with {"model": "m"}.
  EXPECT_EQ(dir.read("settings.json"), "[1, 2]");
}

TEST(AppSettingsFile, MigrateStartMode) {
  constexpr std::string_view key = "quv.session.defaultMode";
  // A stored mode is copied only if the file has no permissionMode yet, so "default" in the file
  // beats a stored "plan". An unknown text such as "plan mode" is dropped without touching the
  // file. The stored key survives only when the file cannot be loaded as an object, so the choice
  // is not lost with it.
  const struct {
    std::string_view stored;
    std::optional<std::string_view> before;  // nothing: no file
    std::optional<std::string_view> after;   // nothing: the file as it was
    bool keyKept;
  } cases[] = {
      {"plan", std::nullopt, R"({"permissionMode": "plan"})", false},
      {"plan", R"({"model": "m"})", R"({"model": "m", "permissionMode": "plan"})", false},
      {"plan", R"({"permissionMode": "default"})", std::nullopt, false},
      {"plan mode", R"({"model": "m"})", std::nullopt, false},
      {"auto", "{ broken", std::nullopt, true},
      {"auto", "[]", std::nullopt, true},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    if (c.before) dir.write("settings.json", *c.before);
    MemoryDefaults defaults;
    defaults.setText(key, std::string(c.stored));
    AppSettingsFile(dir.path()).migrateStartMode(defaults);
    // Checks the old key on its own, because it can be dropped even when the file is left alone.
    EXPECT_EQ(defaults.text(key).has_value(), c.keyKept) << c.stored;
    if (c.after) {
      auto object = AppSettingsFile(dir.path()).load();
      ASSERT_TRUE(object);
      EXPECT_EQ(JSONValue(*object), JSONValue(parse(*c.after)));
    } else if (c.before) {
      // Compared as raw text, because rows such as "{ broken" cannot be parsed, and because even a
      // rewrite with equal content would be a change.
      EXPECT_EQ(dir.read("settings.json"), *c.before);
    } else {
      EXPECT_FALSE(fs::exists(dir.path() / "settings.json"));
    }
  }
  // Nothing stored: nothing happens.
  test::TempDir dir;
  MemoryDefaults defaults;
  AppSettingsFile(dir.path()).migrateStartMode(defaults);
  // With nothing to move, the migration must not create a settings file either.
  EXPECT_FALSE(fs::exists(dir.path() / "settings.json"));
}

// Two writers `set` 200 distinct keys each at once, as threads and as processes; every key lands, and a
// reader loading all the while never sees a partial file.
TEST(AppSettingsFileSet, TwoWritersLoseNothing) {
  constexpr int kKeys = 200;
  // The threads round comes first. Its threads have all been joined by the time the processes
  // round forks.
  for (const bool processes : {false, true}) {
    test::TempDir dir;
    // This directory does not exist yet, so the first write has to create it, and a load before
    // that write must succeed rather than count as a bad read.
    const fs::path data = dir.path() / "data";
    // Writes {who: {"0": 0, "1": 1, ...}} one key at a time, through a file object of its own, and
    // gives up at the first failure. Both writers change the same settings.json, so each set has
    // to read, change and replace the file without another writer getting in between.
    const auto writer = [&](const std::string& who) {
      const AppSettingsFile file(data);
      for (int i = 0; i < kKeys; ++i) {
        if (!file.set({who, std::to_string(i)}, JSONValue(i))) return false;
      }
      return true;
    };
    std::atomic<bool> done = false;
    std::atomic<int> badReads = 0;
    // Loads without pause until done is set and counts the loads that fail, as one of a
    // half-written file would.
    const auto read = [&] {
      const AppSettingsFile file(data);
      while (!done) {
        if (!file.load()) ++badReads;
      }
    };
    bool wrote = true;
    std::jthread reader;
    if (processes) {
      // The writers are forked before this process starts any thread.
      std::vector<pid_t> children;
      for (const char* who : {"first", "second"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child reports through its exit status, 0 for success. _exit skips destructors and
        // exit handlers, so the child does not delete the temporary directory that the parent and
        // the other child still use.
        if (pid == 0) ::_exit(writer(who) ? 0 : 1);
        children.push_back(pid);
      }
      reader = std::jthread(read);
      for (pid_t pid : children) {
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        // The exit status means something only after a normal exit, so WIFEXITED is tested first;
        // a child killed by a signal counts as a failed writer.
        wrote = wrote && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
    } else {
      reader = std::jthread(read);
      std::atomic<bool> first = true, second = true;
      {
        // Each writer has its own flag. The closing brace of this block joins both threads, so the
        // flags are final when they are combined below.
        std::jthread a([&] { first = writer("first"); });
        std::jthread b([&] { second = writer("second"); });
      }
      wrote = first && second;
    }
    // Must come before the join, or the reader would loop for ever and the join would never
    // return.
    done = true;
    // The reader must have ended before badReads is checked, since a load still under way could
    // add to it.
    reader.join();
    EXPECT_TRUE(wrote);
    EXPECT_EQ(badReads, 0);
    auto object = AppSettingsFile(data).load();
    ASSERT_TRUE(object);
    std::size_t keys = 0;
    for (const char* who : {"first", "second"}) {
      const JSONValue* member = LoadedSettings::find({who}, *object);
      ASSERT_NE(member, nullptr);
      // Each writer leaves 200 members, 400 together. If one writer had saved over a stale copy of
      // the file, keys of the other would be missing from this sum.
      keys += member->asObject()->size();
    }
    EXPECT_EQ(keys, std::size_t(2 * kKeys)) << (processes ? "processes" : "threads");
  }
}

}  // namespace
}  // namespace quv
