// The slash commands a paired device (or a loop job, under the same rules) may run in a session: refused
// while the session is busy when they would change it, refused for a session the PC does not show when they
// act on the shown one, and otherwise carried out with their answer sent back as a screen line.
#include <algorithm>

#include "app/model/app_model.h"
#include "app/model/remote/remote_model.h"
#include "app/model/remote/remote_model_texts.h"
#include "core/composer/slash_commands.h"
#include "core/composer/slash_replies.h"
#include "core/remote/remote_settings.h"
#include "core/remote/remote_status_text.h"
#include "core/status/dispatch_text.h"
#include "core/workspace/model_choice.h"

namespace quv::app {
namespace {

using Plain = SlashAction::Plain;

// The actions that change the session and so wait for its run or a compaction to end.
bool waitsWhileBusy(const SlashAction& action) {
  // Commands that carry data are variant alternatives tested by type; commands without data share
  // the Plain enum and are compared by value below.
  if (std::holds_alternative<SlashAction::Compact>(action.value) ||
      std::holds_alternative<SlashAction::GoalSet>(action.value) ||
      std::holds_alternative<SlashAction::SetModel>(action.value) ||
      std::holds_alternative<SlashAction::Resume>(action.value)) {
    return true;
  }
  const auto* plain = std::get_if<Plain>(&action.value);
  // goalPause and recap are left out, so both still get through while the session runs.
  return plain && (*plain == Plain::clear || *plain == Plain::goalResume || *plain == Plain::goalClear ||
                   *plain == Plain::login || *plain == Plain::logout);
}

// The actions that act on the session the PC shows.
bool actsOnShown(const SlashAction& action) {
  // Resume is left out because it names the session to open itself, so it works from a session the
  // PC does not show.
  if (std::holds_alternative<SlashAction::Compact>(action.value) ||
      std::holds_alternative<SlashAction::GoalSet>(action.value) ||
      std::holds_alternative<SlashAction::DispatchName>(action.value) ||
      std::holds_alternative<SlashAction::SetModel>(action.value)) {
    return true;
  }
  const auto* plain = std::get_if<Plain>(&action.value);
  // Everything listed here ends in a model or dispatch call that takes no session id, so it would
  // hit the shown session whichever one the device meant.
  return plain && (*plain == Plain::clear || *plain == Plain::recap || *plain == Plain::goalPause ||
                   *plain == Plain::goalResume || *plain == Plain::goalClear);
}

// Stop is the one workgroup action a device may use; for the others this gives false and
// remotePerform falls through to its last refusal.
bool isStop(const WorkgroupAction& action) {
  const auto* plain = std::get_if<WorkgroupAction::Plain>(&action.value);
  return plain && *plain == WorkgroupAction::Plain::stop;
}

// Keeps the order of the account's list.
std::vector<std::string> modelIDs(const std::vector<QuvModel>& models) {
  std::vector<std::string> ids;
  ids.reserve(models.size());
  for (const QuvModel& model : models) ids.push_back(model.id);
  return ids;
}

}  // namespace

// Runs are looked up per session, but isCompacting is one flag for the app: while any conversation
// is compacted, every session counts as busy.
bool RemoteModel::busy(const std::string& sid) const {
  return model_.state().runs->contains(sid) || *model_.state().isCompacting;
}

void RemoteModel::remotePerform(const SlashAction& action, const SlashInput& input, const std::string& sid) {
  QUV_REQUIRE_MAIN_THREAD();
  // The busy check comes first. A compact sent for running session B while the PC shows A is
  // answered with the while-running text, not with shownOnly.
  if (busy(sid) && waitsWhileBusy(action)) {
    notice(sid, slash_commands::whileRunning(input));
    return;
  }
  // With no session selected the comparison also fails and the command is refused. Past this point
  // sid is the shown session for these actions, which is why the calls below need not pass it.
  if (actsOnShown(action) && *model_.state().selectedID != sid) {
    notice(sid, remote_model_texts::shownOnly);
    return;
  }
  AccountTopic& account = *model_.topics().account;
  const auto& value = action.value;
  if (const auto* unknown = std::get_if<SlashAction::Unknown>(&value)) {
    notice(sid, slash_commands::unknown(unknown->text));
  } else if (const auto* compact = std::get_if<SlashAction::Compact>(&value)) {
    // Not being busy is not enough: the model has its own conditions for compacting, and a refusal
    // must reach the device as a line.
    if (model_.canCompact()) {
      model_.compactConversation(compact->directive);
    } else {
      notice(sid, remote_model_texts::cannotCompact);
    }
  } else if (const auto* goal = std::get_if<SlashAction::GoalSet>(&value)) {
    model_.setGoal(goal->text);
  } else if (const auto* remote = std::get_if<SlashAction::Remote>(&value); remote && !remote->pair) {
    // Only the status form is answered here; a pairing request fails the condition above and ends
    // as not available. When policy forbids the link, the policy text replaces the last reported
    // link state.
    const std::string status = RemotePolicy::allows(model_.orgKey()) ? RemoteStatusText::line(*remoteState)
                                                                     : std::string(RemotePolicy::offText);
    notice(sid, std::string(remote_model_texts::statusHead) + status);
  } else if (const auto* name = std::get_if<SlashAction::DispatchName>(&value)) {
    DispatchTopic& dispatch = *model_.topics().dispatch;
    // Checked before the rename, so a name sent without a dispatch session is refused and changes
    // nothing.
    if (!dispatch.shownDispatchSession()) {
      notice(sid, slash_commands::noDispatch);
      return;
    }
    if (name->name) {
      // A returned text is the reason the rename failed; nothing returned means it worked. Without
      // a name this step is skipped and the command just reports the address.
      if (const auto failed = dispatch.renameDispatchSession(*name->name)) {
        notice(sid, *failed);
        return;
      }
    }
    // The session is fetched again after the rename, so the address is not built from the state
    // before it.
    notice(sid, std::string(remote_model_texts::dispatchHead) + dispatch_text::address(dispatch.shownDispatchSession()));
  } else if (const auto* model = std::get_if<SlashAction::SetModel>(&value)) {
    const std::vector<std::string> offered = modelIDs(account.models());
    // The typed text is matched against the offered models, and the reply names the id that was
    // picked, which may differ from what was typed.
    if (const auto picked = slash_commands::pickModel(model->model, offered)) {
      model_.setModel(*picked);
      notice(sid, std::string(slash_commands::modelHead) + *picked);
    } else {
      notice(sid, slash_commands::unknownModel(model->model, offered));
    }
  } else if (const auto* persona = std::get_if<SlashAction::Persona>(&value)) {
    const std::string reply = model_.personaCommand(persona->name, sid, false);
    // Setting a persona is confirmed as a short notice; asking without a name is sent as output,
    // like help and the model listing.
    notice(sid, reply, persona->name ? "notice" : "output");
  } else if (const auto* resume = std::get_if<SlashAction::Resume>(&value)) {
    std::vector<std::string> ids;
    for (const SessionMeta& meta : *model_.state().sessions) ids.push_back(meta.id);
    // The text is matched against the ids of all listed sessions, open or not. Only a single match
    // opens one: with none or several the PC stays where it is and the device is told which case
    // it was.
    const std::vector<std::string> found = slash_commands::sessions(resume->id, ids);
    if (found.size() == 1) {
      model_.openSession(found.front());
    } else if (found.empty()) {
      notice(sid, slash_commands::noSuchSession(resume->id));
    } else {
      notice(sid, slash_commands::manySessions(resume->id));
    }
  } else if (const auto* group = std::get_if<SlashAction::Workgroup>(&value); group && isStop(group->action)) {
    // The session id is passed along, so this works for a session the PC does not show. The text
    // that comes back is the reply.
    notice(sid, model_.setWorkgroupAuto(false, sid));
  } else if (const auto* said = std::get_if<SlashAction::Notice>(&value)) {
    notice(sid, said->text);
  } else if (const auto* plain = std::get_if<Plain>(&value)) {
    // The cases that only call the model send no line from here; the others answer with a notice.
    switch (*plain) {
      case Plain::help: notice(sid, slash_commands::help(), "output"); break;
      case Plain::clear: model_.clearConversation(); break;
      case Plain::recap: model_.recapNow(); break;
      case Plain::goalPause: model_.pauseGoal(); break;
      case Plain::goalResume: model_.resumeGoal(); break;
      case Plain::goalClear: model_.clearGoal(); break;
      case Plain::showModel: {
        const std::vector<std::string> offered = modelIDs(account.models());
        const auto& metas = *model_.state().sessions;
        // The session may be missing from the list; then there is no saved model and the choice
        // rests on the account's default and the offered models.
        const auto meta = std::ranges::find(metas, sid, &SessionMeta::id);
        const std::optional<std::string> saved =
            meta == metas.end() ? std::nullopt : std::optional<std::string>(meta->model);
        notice(sid, slash_commands::modelInfo(model_choice::pick(saved, account.defaultModel(), offered), offered),
               "output");
        break;
      }
      case Plain::resumeHint: notice(sid, slash_commands::resumeHint); break;
      // login and logout land here when the session is idle; while it is busy they were already
      // answered with the while-running text.
      default: notice(sid, remote_model_texts::notAvailable); break;
    }
  } else {
    // Reached by pairing requests, workgroup actions other than stop, and every alternative
    // without a branch above, so a newly added action is refused until it gets one.
    notice(sid, remote_model_texts::notAvailable);
  }
}

}  // namespace quv::app
