// Tool approvals of the runs: the waiting question surfaced on its tool card, in the shown session's sheet
// and on the paired device; the user's answer; and an always-allow rule kept in a settings file.
#include <algorithm>
#include <variant>

#include "app/model/app_model.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/settings/app_settings_file.h"
#include "core/workspace/home_path.h"

namespace quv::app {

// Sets or clears the waiting mark of the card with this id, looking from the newest item back.
// Without such a card, or when nothing would change, the transcript is left alone.
void AppModel::markWaiting(ChatTranscript& transcript, const std::string& card, bool waiting, WallTime at) {
  const auto& items = transcript.items();
  const auto found = std::ranges::find_if(items.rbegin(), items.rend(), [&](const ChatItem& item) {
    const ToolCard* shown = item.card();
    return shown && shown->id == card;
  });
  if (found == items.rend()) return;
  const ToolCard& shown = *found->card();
  const bool marked = shown.status == ToolCard::Status::waitingForApproval;
  // A call that ended keeps its status; so does one that already runs when its question is gone.
  if (waiting ? (marked || !shown.unfinished()) : !marked) return;
  transcript.markWaiting(card, waiting, at);
}

void AppModel::markCardWaiting(const std::string& id, const std::string& card, bool waiting) {
  // The time is read now and captured, since the edit may be applied later than this call.
  editTranscript(id, [card, waiting, now = env_.clock->now()](ChatTranscript& transcript) {
    markWaiting(transcript, card, waiting, now);
  });
}

// Reached through a post, so it reads the centre's present state instead of being handed one: the
// question may have changed again since, or the run may be gone, which ends it here.
void AppModel::approvalChanged(const std::string& id) {
  QUV_REQUIRE_MAIN_THREAD();
  const auto found = s_.runs->find(id);
  if (found == s_.runs->end()) return;
  const std::shared_ptr<SessionRun> run = found->second;
  std::optional<ToolApprovalRequest> current = run->approvals->pending();
  const std::optional<ToolApprovalRequest> previous = run->shownApproval;
  // Cleared first, marked second: when the previous and the current request name the same card, it
  // ends up marked.
  if (previous) markCardWaiting(id, previous->toolUseID, false);
  if (current) markCardWaiting(id, current->toolUseID, true);
  run->shownApproval = current;
  topics_.remote->remoteApproval(id, current);
  const bool waiting = current.has_value();
  if (waiting != s_.waitingIDs->contains(id)) {
    s_.waitingIDs.modify([&](StringSet& ids) {
      if (waiting) {
        ids.insert(id);
      } else {
        ids.erase(id);
      }
    });
  }
  // Only the shown session's question goes to the sheet; another session's stays in its run's
  // `shownApproval`. `current` is moved from here, so this comes last.
  if (*s_.selectedID == id) s_.pendingApproval.setIfChanged(std::move(current));
}

void AppModel::answer(const ApprovalDecision& decision) {
  QUV_REQUIRE_MAIN_THREAD();
  if (!*s_.selectedID) return;
  const std::string id = **s_.selectedID;
  const auto found = s_.runs->find(id);
  // Without a run the decision is not for an approval centre and goes to the remote side under the
  // same id.
  if (found == s_.runs->end()) {
    topics_.remote->answerDeviceShell(id, decision);
    return;
  }
  const std::shared_ptr<SessionRun> run = found->second;
  // The rule is saved before the centre gets the answer, so the file is written before the run
  // goes on. A failed save changes only the notice; the decision is passed on either way.
  if (const auto* always = std::get_if<ApprovalDecision::AllowAlways>(&decision.value)) {
    const std::optional<ToolApprovalRequest>& shown = *s_.pendingApproval;
    if (shown && shown->persistRule) {
      const std::string rule = *shown->persistRule;
      // saveAlwaysRule runs while the capture is made, so the rule is written at once even if the
      // edit itself waits.
      editTranscript(id, [notice = saveAlwaysRule(rule, always->scope)](ChatTranscript& transcript) {
        transcript.addNotice(notice);
      });
    }
  }
  topics_.remote->remoteAnswered(id, decision);
  run->approvals->answer(decision);
}

// Gives the notice for the transcript, whether or not the rule was saved. User scope writes the
// user's settings file, any other the project-local file of the selected session; with no session
// selected there is no file and the notice says the rule holds for the session only.
std::string AppModel::saveAlwaysRule(const std::string& rule, RuleScope scope) {
  std::optional<AppSettingsFile> file;
  if (scope == RuleScope::user) {
    file = *s_.settingsFile;
  } else if (const auto meta = selectedMeta()) {
    file = AppSettingsFile::projectLocal(meta->cwd);
  }
  const std::string sessionOnly = std::string(model_texts::ruleSessionOnly) + rule;
  if (!file) return sessionOnly;
  if (auto added = file->add(rule, RuleList::allow); !added) {
    return sessionOnly + std::string(model_texts::ruleNotSaved) + added.error().describe();
  }
  // The revision's observer reads the settings afresh.
  settingsChanged();
  const std::string_view prefix = scope == RuleScope::project ? model_texts::ruleProjectSaved : model_texts::ruleUserSaved;
  return std::string(prefix) + rule + std::string(model_texts::ruleSavedMiddle) +
         home_path::abbreviated(file->url().string(), env_.home) + std::string(model_texts::ruleSavedEnd);
}

}  // namespace quv::app
