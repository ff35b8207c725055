// The permission lists of the settings on real files: adding and removing rules (trimmed on the way in,
// matched exactly on the way out), the file left byte for byte when an edit fails or has nothing to do,
// the project's personal file refused through a link, and the getters over a loaded stack.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/settings/app_settings_file.h"
#include "core/settings/rule_list.h"
#include "settings_topic_fixtures.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// Uses EXPECT because ASSERT needs a function returning void. On bad text the failure is recorded
// and an empty object comes back, so the comparison in the test still runs without dereferencing a
// missing value.
JSONObject object(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value && value->isObject()) << text;
  return value && value->isObject() ? *value->asObject() : JSONObject{};
}

TEST(RuleList, NamesAndLabels) {
  EXPECT_EQ(rule_list::fromRaw("deny"), RuleList::deny);
  // Raw names are matched with their case, so "Allow" is unknown and gives no list at all.
  EXPECT_EQ(rule_list::fromRaw("Allow"), std::nullopt);
  EXPECT_EQ(rule_list::label(RuleList::ask), "묻기");
}

TEST(PermissionRuleFile, AddTrimsAndSkipsWhatIsThere) {
  test::TempDir dir;
  AppSettingsFile file(dir.path());
  dir.write("settings.json", "{\"model\": \"m\"}");
  // Only the outer spaces go; the one between "git" and "status" belongs to the rule and stays.
  auto added = file.add("  Bash(git status)  ", RuleList::allow);
  ASSERT_TRUE(added) << added.error().describe();
  // The result has two layers: the outer one says whether the edit worked, the inner bool whether
  // a rule was really added. A duplicate is therefore a success holding false.
  EXPECT_TRUE(*added);
  // The unrelated "model" member survives the rewrite. The j delimiter is needed because the rule
  // ends in a parenthesis followed by a quote, which would close a plain raw string early.
  EXPECT_EQ(*file.load(), object(R"j({"model": "m", "permissions": {"allow": ["Bash(git status)"]}})j"));
  const std::string before = dir.read("settings.json");
  // Equal bytes alone would not reveal a rewrite with the same content, so the modification time
  // is compared too.
  const auto stamp = fs::last_write_time(dir.path() / "settings.json");
  auto again = file.add("Bash(git status)", RuleList::allow);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(dir.read("settings.json"), before);
  EXPECT_EQ(fs::last_write_time(dir.path() / "settings.json"), stamp);
  EXPECT_EQ(file.rules(RuleList::allow), (std::vector<std::string>{"Bash(git status)"}));
}

TEST(PermissionRuleFile, AddReplacesAPermissionsMemberOfAnotherKind) {
  test::TempDir dir;
  dir.write("settings.json", R"({"permissions": "all"})");
  AppSettingsFile file(dir.path());
  // A "permissions" value that is no object gives way to a new one, and the string "all" is lost.
  // A list of the wrong kind inside a proper object is refused instead, as the next test shows.
  ASSERT_TRUE(file.add("Read", RuleList::deny));
  EXPECT_EQ(*file.load(), object(R"({"permissions": {"deny": ["Read"]}})"));
}

TEST(PermissionRuleFile, FailuresLeaveTheFileAsItWas) {
  test::TempDir dir;
  // "permissions" is a proper object here, but its "allow" is a string. That is the shape edits
  // must refuse and not overwrite.
  const std::string text = "{\"permissions\": {\"allow\": \"Read\"}}";
  dir.write("settings.json", text);
  AppSettingsFile file(dir.path());

  auto bad = file.add("Bash(", RuleList::allow);
  ASSERT_FALSE(bad);
  // rules() gives a pointer that is null when the error is of another kind, so it has to be
  // checked before it is dereferenced. load() is used the same way further down.
  ASSERT_NE(bad.error().rules(), nullptr);
  EXPECT_EQ(*bad.error().rules(), RuleFileError::badRule("Bash("));
  EXPECT_EQ(bad.error().describe(), "잘못된 권한 규칙입니다: \"Bash(\" (도구 이름, 또는 도구(대상) 꼴)");

  const std::string notAList = file.url().string() + "의 permissions.allow가 목록이 아닙니다. 파일을 직접 고치세요";
  auto added = file.add("Write", RuleList::allow);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().describe(), notAList);
  // Refused even though the string equals the rule: a lone string is not treated as a list of one.
  auto removed = file.remove("Read", RuleList::allow);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().describe(), notAList);
  // Reading reports the broken list as well, so a caller can tell it from an empty one.
  ASSERT_FALSE(file.rules(RuleList::allow));
  EXPECT_EQ(dir.read("settings.json"), text);
  // Another list of the same file is fine.
  EXPECT_EQ(file.rules(RuleList::ask), std::vector<std::string>{});
}

TEST(PermissionRuleFile, BadRuleComesBeforeAnyFileAccess) {
  test::TempDir dir;
  // The file is a folder: any read would fail with a load error.
  fs::create_directories(dir.path() / "settings.json");
  // The error quotes the text as it was typed, outer spaces included, although a rule that passes
  // is stored trimmed.
  auto bad = AppSettingsFile(dir.path()).add(" Bash(x ", RuleList::ask);
  ASSERT_FALSE(bad);
  EXPECT_EQ(*bad.error().rules(), RuleFileError::badRule(" Bash(x "));
}

TEST(PermissionRuleFile, Remove) {
  test::TempDir dir;
  AppSettingsFile file(dir.path());
  // The only rule of the only list: "permissions" goes.
  dir.write("settings.json", R"({"a": 1, "permissions": {"deny": ["Read"]}})");
  // Removing the last rule drops the empty "deny" list and then the empty "permissions" object;
  // the unrelated "a" stays.
  ASSERT_TRUE(file.remove("Read", RuleList::deny));
  EXPECT_EQ(*file.load(), object(R"({"a": 1})"));

  // Matched exactly: a leading space is another rule; the file is still rewritten (pretty and sorted).
  dir.write("settings.json", R"({"permissions":{"allow":["Read","Read","Edit"],"ask":["Bash"]}})");
  ASSERT_TRUE(file.remove(" Read", RuleList::allow));
  EXPECT_EQ(*file.load(), object(R"({"permissions": {"allow": ["Read", "Read", "Edit"], "ask": ["Bash"]}})"));
  // The content is equal once parsed, yet the bytes differ. That proves the file was written even
  // though no rule matched.
  EXPECT_NE(dir.read("settings.json"), R"({"permissions":{"allow":["Read","Read","Edit"],"ask":["Bash"]}})");
  // One call takes out both copies of "Read", so a list with repeats needs no second removal.
  ASSERT_TRUE(file.remove("Read", RuleList::allow));
  EXPECT_EQ(*file.load(), object(R"({"permissions": {"allow": ["Edit"], "ask": ["Bash"]}})"));

  // Nothing to remove from: nothing written.
  for (std::string_view text : {R"({"b":2})", R"({"permissions":{"ask":["Bash"]}})", R"({"permissions":[1]})"}) {
    // These texts are compact, so a pretty-printed rewrite would change their bytes and be
    // noticed. No "permissions", no "deny" list, and a "permissions" that is an array all count as
    // success with nothing to do.
    dir.write("settings.json", text);
    ASSERT_TRUE(file.remove("Read", RuleList::deny)) << text;
    EXPECT_EQ(dir.read("settings.json"), text);
  }
}

TEST(PermissionRuleFile, ProjectLocalRefusesALinkedFolder) {
  test::TempDir dir;
  const AppSettingsFile local = AppSettingsFile::projectLocal("/p");
  // Only the path is worked out at this point; the folder "/p" need not exist.
  EXPECT_EQ(local.url(), fs::path("/p/.quv/config.local.json"));
  // The folder is listed as well as the file, because a link at either place would lead the read
  // or write somewhere else.
  EXPECT_EQ(local.noLinks(), (std::vector<fs::path>{"/p/.quv", "/p/.quv/config.local.json"}));

  const fs::path project = dir.path() / "p";
  fs::create_directories(project);
  // The link's target holds a valid settings file with the rule "Read". Without the link check all
  // three calls below would find a readable file, so the expected refusal can come only from the
  // link.
  dir.write("elsewhere/config.local.json", R"({"permissions": {"allow": ["Read"]}})");
  fs::create_directory_symlink(dir.path() / "elsewhere", project / ".quv");
  const AppSettingsFile linked = AppSettingsFile::projectLocal(project);
  // Generic because rules, add and remove return different result types. A failed ASSERT leaves
  // only this lambda, so the remaining calls are still tried.
  const auto refused = [&](const auto& result) {
    ASSERT_FALSE(result);
    ASSERT_NE(result.error().load(), nullptr);
    EXPECT_EQ(result.error().load()->kind, AppSettingsFile::LoadError::Kind::symbolicLink);
  };
  refused(linked.rules(RuleList::allow));
  refused(linked.add("Edit", RuleList::allow));
  refused(linked.remove("Read", RuleList::allow));
  // Neither the add nor the remove may reach through the link and change the file behind it.
  EXPECT_EQ(dir.read("elsewhere/config.local.json"), R"({"permissions": {"allow": ["Read"]}})");
}

TEST(PermissionSettings, GettersOverTheLayers) {
  test::SettingsFolder folder;
  // Mixes usable and unusable entries: the number 3 is dropped, "Bash(" is kept although it does
  // not parse, and a "deny" that is a string contributes no rules.
  folder.user(R"({"permissions": {"allow": ["Read", 3, "Bash("], "deny": "Write"},
                  "auto_permission": {"model": "  "}, "bypassPermissionsAccepted": false})");
  folder.local(R"j({"permissions": {"ask": ["Edit(", "Bash(ls)"], "deny": ["(x)"]},
                   "bypassPermissionsAccepted": true, "auto_permission": {"model": " haiku "}})j");
  const LoadedSettings loaded = folder.load();
  // None of the odd values above counts as a load problem; the getters deal with them instead.
  // Unparsable rule texts are reported through badRules().
  ASSERT_TRUE(loaded.problems.empty()) << loaded.problems.front();

  // Lists of the layers are joined. Texts that do not parse stay in, so whoever applies these
  // rules must expect them.
  const PermissionRules rules = loaded.permissionRules();
  EXPECT_EQ(rules.allow, (std::vector<std::string>{"Read", "Bash("}));
  EXPECT_EQ(rules.ask, (std::vector<std::string>{"Edit(", "Bash(ls)"}));
  EXPECT_EQ(rules.deny, (std::vector<std::string>{"(x)"}));
  EXPECT_EQ(loaded.rules(RuleList::deny, SettingsLayer::local), (std::vector<std::string>{"(x)"}));
  // Allow's unparsable texts before ask's and deny's.
  EXPECT_EQ(loaded.badRules(), (std::vector<std::string>{"Bash(", "Edit(", "(x)"}));
  EXPECT_EQ(loaded.rules(RuleList::allow, SettingsLayer::user), (std::vector<std::string>{"Read", "Bash("}));
  // The layer has a "deny" member, but as a string; the getter gives an empty list for it, just as
  // for the managed layer that sets nothing.
  EXPECT_EQ(loaded.rules(RuleList::deny, SettingsLayer::user), std::vector<std::string>{});
  EXPECT_EQ(loaded.rules(RuleList::ask, SettingsLayer::managed), std::vector<std::string>{});
  // The chosen text is returned as written, with its spaces. Blankness is judged separately: a
  // value of spaces or tabs alone counts as not set, as the second load shows.
  EXPECT_EQ(loaded.classifierModel(), " haiku ");
  // Only the user's own file can accept bypass mode.
  EXPECT_FALSE(loaded.bypassAccepted());

  // The reverse case: the user file alone accepts, and that is enough.
  folder.user(R"({"bypassPermissionsAccepted": true, "auto_permission": {"model": " \t "}})");
  folder.local("{}");
  const LoadedSettings second = folder.load();
  EXPECT_TRUE(second.bypassAccepted());
  EXPECT_EQ(second.classifierModel(), std::nullopt);
}

}  // namespace
}  // namespace quv
