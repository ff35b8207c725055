// The permission rules the settings page edits: the selected session's in-memory rules, its project's
// personal settings file and the app's settings file; and the grants a session collected from approvals.
#include <algorithm>

#include "app/model/app_model.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/settings/app_settings_file.h"
#include "engine/base/text.h"
#include "engine/policy/permissions/permission_rule.h"

namespace quv::app {
namespace {

// Hands back a reference into the given rules, so callers edit the list in place. Allow leaves the
// switch and shares the final return.
std::vector<std::string>& listOf(PermissionRules& rules, RuleList list) {
  switch (list) {
    case RuleList::ask:
      return rules.ask;
    case RuleList::deny:
      return rules.deny;
    case RuleList::allow:
      break;
  }
  return rules.allow;
}

}  // namespace

// Returns nullopt on success and otherwise the text to show. Without a scope the rule goes into
// the selected session's in-memory rules; the user scope writes the app's settings file, and any
// other scope the selected session's project file.
std::optional<std::string> AppModel::addRule(std::string_view text, RuleList list, std::optional<RuleScope> scope) {
  QUV_REQUIRE_MAIN_THREAD();
  const std::string trimmed(text::trim(text, text::TrimSet::spacesAndTabs));
  // The trimmed text is what gets parsed and stored, while the error quotes the text as it was
  // typed.
  if (!PermissionRule::parse(trimmed)) return PermissionError{std::string(text)}.describe();
  if (!scope) {
    if (!*s_.selectedID) return std::string(model_texts::chooseSession);
    s_.sessionRules.modify([&](StringMap<PermissionRules>& all) {
      // Indexing creates the session's entry on its first rule. Duplicates are looked for in this
      // one list only, so a rule already under allow can still be added under deny.
      auto& rules = listOf(all[**s_.selectedID], list);
      if (std::ranges::find(rules, trimmed) == rules.end()) rules.push_back(trimmed);
    });
    return std::nullopt;
  }
  std::optional<AppSettingsFile> file;
  if (*scope == RuleScope::user) {
    file = *s_.settingsFile;
  } else if (const auto meta = selectedMeta()) {
    file = AppSettingsFile::projectLocal(meta->cwd);
  } else {
    return std::string(model_texts::chooseSession);
  }
  if (auto added = file->add(trimmed, list); !added) return added.error().describe();
  settingsChanged();
  return std::nullopt;
}

// The rule is matched as given, without the trimming addRule does, so pass it exactly as stored.
void AppModel::removeRule(const std::string& rule, RuleList list, std::optional<RuleScope> scope) {
  QUV_REQUIRE_MAIN_THREAD();
  if (!scope) {
    // The contains check keeps the indexing below from creating an empty entry for a session that
    // has no rules.
    if (!*s_.selectedID || !s_.sessionRules->contains(**s_.selectedID)) return;
    s_.sessionRules.modify(
        [&](StringMap<PermissionRules>& all) { std::erase(listOf(all[**s_.selectedID], list), rule); });
    return;
  }
  std::optional<AppSettingsFile> file;
  if (*scope == RuleScope::user) {
    file = *s_.settingsFile;
  } else if (const auto meta = selectedMeta()) {
    file = AppSettingsFile::projectLocal(meta->cwd);
  } else {
    return;
  }
  if (auto removed = file->remove(rule, list); !removed) {
    setNotice(std::string(model_texts::ruleRemoveFailed) + removed.error().describe());
  }
  settingsChanged();
}

void AppModel::removeGrant(const std::string& rule) {
  QUV_REQUIRE_MAIN_THREAD();
  // Grants stay as they are while the session has a run.
  if (!*s_.selectedID || s_.runs->contains(**s_.selectedID)) return;
  (void)s_.workspace->removeGrant(**s_.selectedID, rule);
  reloadSessions();
}

}  // namespace quv::app
