// The permission rules the model edits for the settings page: the selected session's in-memory rules, the
// session folder's .quv/config.local.json and the app's settings.json; and the grants from approvals.
#include <gtest/gtest.h>

#include "../session_fixture.h"
#include "core/settings/app_settings_file.h"
#include "engine/base/files.h"

namespace quv::app {
namespace {

using test::ModelFixture;
using Texts = std::vector<std::string>;

// The session is created before the model is made, so the model finds it in the store when it
// starts. Selecting it is left to the tests, because some of them check what happens with no
// selection.
struct RulesFixture : ModelFixture {
  SessionMeta meta;
  RulesFixture() {
    meta = newSession("proj");
    make();
  }
  void select() { model->setSelectedID(meta.id); }
  AppSettingsFile local() const { return AppSettingsFile::projectLocal(meta.cwd); }
  AppSettingsFile user() const { return AppSettingsFile(t->env.paths.dataRoot); }
  // A list that cannot be read becomes "<error>", so a broken file never passes for an empty list.
  Texts fileRules(const AppSettingsFile& file, RuleList list) const { return file.rules(list).value_or(Texts{"<error>"}); }
};

TEST(PermissionRulesModel, AddLandsInTheChosenScopeOnceAndRaisesTheRevisionForFiles) {
  RulesFixture f;
  f.select();
  const int revision = *f.s().settingsRevision;
  // The text is trimmed before it is stored and compared, so this call and the next name the same
  // rule and one entry results. No scope means the selected session's rules in memory, which do
  // not touch the settings revision.
  EXPECT_EQ(f.model->addRule(" \tBash(npm run test:*) ", RuleList::ask, std::nullopt), std::nullopt);
  EXPECT_EQ(f.model->addRule("Bash(npm run test:*)", RuleList::ask, std::nullopt), std::nullopt);
  EXPECT_EQ(f.s().sessionRules->at(f.meta.id).ask, Texts{"Bash(npm run test:*)"});
  EXPECT_EQ(*f.s().settingsRevision, revision) << "session rules live in memory only";

  EXPECT_EQ(f.model->addRule("Edit(src/**)", RuleList::deny, RuleScope::project), std::nullopt);
  EXPECT_EQ(f.model->addRule("Edit(src/**)\t", RuleList::deny, RuleScope::project), std::nullopt);
  EXPECT_EQ(f.fileRules(f.local(), RuleList::deny), Texts{"Edit(src/**)"});
  EXPECT_EQ(f.model->addRule("Read", RuleList::allow, RuleScope::user), std::nullopt);
  EXPECT_EQ(f.fileRules(f.user(), RuleList::allow), Texts{"Read"});
  // Three file edits are counted: two for the project rule, the second of which added nothing, and
  // one for the user rule.
  EXPECT_EQ(*f.s().settingsRevision, revision + 3) << "a duplicate add counts as a change too";
  EXPECT_TRUE(std::filesystem::exists(f.meta.cwd + "/.quv/config.local.json"));
}

TEST(PermissionRulesModel, AddRefusals) {
  RulesFixture f;
  const std::string malformed = "잘못된 권한 규칙입니다: \"  Bash(  \" (도구 이름, 또는 도구(대상) 꼴)";
  // The refusal quotes the text as it was typed, with its spaces, although a valid rule is stored
  // trimmed.
  EXPECT_EQ(f.model->addRule("  Bash(  ", RuleList::allow, RuleScope::user), malformed);
  EXPECT_EQ(f.model->addRule("", RuleList::allow, std::nullopt),
            "잘못된 권한 규칙입니다: \"\" (도구 이름, 또는 도구(대상) 꼴)")
      << "the text is checked before the selection";
  // Both the in-memory rules and the project file belong to the selected session, so without one
  // there is nowhere to put the rule.
  EXPECT_EQ(f.model->addRule("Read", RuleList::allow, std::nullopt), "세션을 고르세요");
  EXPECT_EQ(f.model->addRule("Read", RuleList::allow, RuleScope::project), "세션을 고르세요");
  EXPECT_TRUE(f.s().sessionRules->empty());

  // A list that is no array is left for the user to mend.
  f.select();
  // The value of `allow` is a string here. Adding to it is refused and the message names the file
  // and the key; `deny` in the same file can still be written.
  ASSERT_TRUE(files::writeAtomically(f.user().url(), R"json({"permissions": {"allow": "Read"}})json", 0600));
  EXPECT_EQ(f.model->addRule("Grep", RuleList::allow, RuleScope::user),
            f.user().url().string() + "의 permissions.allow가 목록이 아닙니다. 파일을 직접 고치세요");
  EXPECT_EQ(f.model->addRule("Grep", RuleList::deny, RuleScope::user), std::nullopt) << "the other lists work";
}

TEST(PermissionRulesModel, RemoveInEachScope) {
  RulesFixture f;
  f.select();
  // The empty scope stands for the session's rules in memory. The same text goes into allow and
  // deny in every scope, so that removing it from one list can be seen to leave the other alone.
  for (const auto scope : {std::optional<RuleScope>{}, std::optional(RuleScope::project), std::optional(RuleScope::user)}) {
    ASSERT_EQ(f.model->addRule("Bash(ls:*)", RuleList::allow, scope), std::nullopt);
    ASSERT_EQ(f.model->addRule("Bash(ls:*)", RuleList::deny, scope), std::nullopt);
  }
  // The second copy is written straight into the file, since addRule does not add a rule that is
  // already there.
  ASSERT_TRUE(f.local().update([](JSONObject& o) {
    (*o["permissions"].asObject())["allow"].asArray()->push_back(JSONValue("Bash(ls:*)"));
  }));
  for (const auto scope : {std::optional<RuleScope>{}, std::optional(RuleScope::project), std::optional(RuleScope::user)}) {
    f.model->removeRule("Bash(ls:*)", RuleList::allow, scope);
  }
  // The lists are compared by position: the last one, deny, keeps its rule and the other two are
  // empty.
  EXPECT_EQ(f.s().sessionRules->at(f.meta.id), (PermissionRules{{}, {}, {"Bash(ls:*)"}}));
  EXPECT_EQ(f.fileRules(f.local(), RuleList::allow), Texts{}) << "both copies go";
  EXPECT_EQ(f.fileRules(f.local(), RuleList::deny), Texts{"Bash(ls:*)"});
  EXPECT_EQ(f.fileRules(f.user(), RuleList::allow), Texts{});
  EXPECT_EQ(*f.s().notice, std::nullopt);

  // A file that cannot be read keeps the rule and says so.
  ASSERT_TRUE(files::writeAtomically(f.user().url(), "[1]", 0600));
  // "[1]" is valid JSON but not an object, so there are no settings to edit. removeRule returns
  // nothing to its caller, so the failure is reported through the notice.
  f.model->removeRule("Bash(ls:*)", RuleList::deny, RuleScope::user);
  ASSERT_TRUE(f.s().notice->has_value());
  EXPECT_TRUE(f.s().notice->value().starts_with("규칙을 지우지 못했습니다: ")) << f.s().notice->value();
}

TEST(PermissionRulesModel, GrantsGoUnlessTheSessionRuns) {
  RulesFixture f;
  SessionStore store(f.t->env.paths.dataRoot);
  // "Bash" is stored twice on purpose, to show at the end that one removal takes away both copies.
  ASSERT_TRUE(store.updateMeta(f.meta, [](SessionMeta& m) { m.sessionAllowedTools = {"Bash", "Read", "Bash"}; }));
  f.model->reloadSessions();
  f.model->removeGrant("Bash");  // no selection: nothing
  f.select();
  // An entry in `runs` is enough for the session to count as running; nothing is actually
  // executed.
  f.s().runs.modify([&](auto& runs) { runs[f.meta.id] = std::make_shared<SessionRun>(f.meta.id, f.t->clock->now()); });
  f.model->removeGrant("Bash");
  // The removal was ignored, not put off: the grant goes only when it is asked for again after the
  // run has left `runs`.
  EXPECT_EQ(f.model->selectedMeta()->sessionAllowedTools, (Texts{"Bash", "Read", "Bash"}));
  f.s().runs.modify([&](auto& runs) { runs.clear(); });
  f.model->removeGrant("Bash");
  EXPECT_EQ(f.model->selectedMeta()->sessionAllowedTools, Texts{"Read"});
}

}  // namespace
}  // namespace quv::app
