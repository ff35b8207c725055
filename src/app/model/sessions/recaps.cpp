// Away recaps: when the app has been in the background for three minutes, the selected session's model is
// asked for one line on where the session stands, shown as a notice row when the user comes back; /recap asks
// at once. The focus service reports the app's activation; the away timer runs on the model's clock. The model
// call blocks, so it runs on a worker under the recap flow's stop token: a newer recap or a change of session
// stops it, and the recap generations in `recap` decide whether a late answer is still shown.
#include <QtCore/QPointer>

#include <algorithm>
#include <utility>

#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/sessions/state/model_texts.h"

namespace quv::app {

void AppModel::startRecapObservers() {
  if (s_.recapObserversStarted) return;
  s_.recapObserversStarted = true;
  if (!env_.focus) return;
  connect(env_.focus.get(), &Focus::activeChanged, this, [this](bool active) {
    if (active) {
      appDidBecomeActive();
    } else {
      appDidResign();
    }
  });
}

std::vector<recap::Row> AppModel::recapRows() const {
  std::vector<recap::Row> rows;
  std::vector<std::size_t> at;  // the item of each row
  const ChatTranscript& shown = *s_.transcript;
  for (std::size_t i = 0; i < shown.items().size(); ++i) {
    const ChatItem& item = shown.items()[i];
    if (const auto* user = std::get_if<ChatItem::User>(&item.kind)) {
      rows.push_back({recap::RowKind::user, user->text});
    } else if (const auto* answer = std::get_if<ChatItem::Answer>(&item.kind)) {
      rows.push_back({recap::RowKind::assistant, answer->text});
    } else if (const auto* tool = std::get_if<ChatItem::Tool>(&item.kind)) {
      rows.push_back({recap::RowKind::tool, tool->card.name});
    } else {
      continue;
    }
    at.push_back(i);
  }
  // The recap reads the texts of its newest rows only (of the others, their kinds): those of lent items are
  // read back. A card's name is never lent.
  for (std::size_t r = rows.size() > recap::maxItems ? rows.size() - recap::maxItems : 0; r < rows.size(); ++r) {
    if (rows[r].kind == recap::RowKind::tool || !shown.lent(at[r])) continue;
    const ChatItem item = shown.whole(at[r]);
    if (const auto* user = std::get_if<ChatItem::User>(&item.kind)) rows[r].text = user->text;
    if (const auto* answer = std::get_if<ChatItem::Answer>(&item.kind)) rows[r].text = answer->text;
  }
  return rows;
}

bool AppModel::awaySummaryOn() {
  if (!*s_.selectedID) return false;
  const auto meta = selectedMeta();
  const auto loaded = settings(meta ? std::optional<std::string>(meta->cwd) : std::nullopt);
  const JSONValue* setting = loaded->value({"ui", "awaySummary"});
  const auto variable = env_.environment.find(std::string(model_texts::awaySummaryVariable));
  return recap::isOn(setting ? std::optional<JSONValue>(*setting) : std::nullopt,
                     variable != env_.environment.end() ? std::optional<std::string>(variable->second) : std::nullopt);
}

void AppModel::appDidResign() {
  QUV_REQUIRE_MAIN_THREAD();
  const bool on = awaySummaryOn();
  const std::optional<std::int64_t> gen = s_.recap.blur(env_.clock->now(), on);
  if (!on || !gen) return;
  // A new blur replaces the timer of the one before.
  s_.recapTimer = env_.timers->after(recap::awayAfter, this, [this, gen = *gen] { awayTimerFired(gen); });
}

void AppModel::awayTimerFired(std::int64_t gen) {
  const std::int64_t turns = recap::userTurns(recapRows());
  if (s_.recap.awayTimerStarts(gen, awaySummaryOn(), isRunning(), turns)) startRecap(false);
}

void AppModel::appDidBecomeActive() {
  QUV_REQUIRE_MAIN_THREAD();
  s_.recapTimer.stop();
  const AwayRecapState::Shown shown = s_.recap.focus(env_.clock->now(), recap::userTurns(recapRows()));
  if (shown.kind == AwayRecapState::Shown::Kind::show) showRecapLine(recap::line(shown.text));
}

void AppModel::recapNow() {
  QUV_REQUIRE_MAIN_THREAD();
  if (recap::userTurns(recapRows()) <= 0) {
    setNotice(std::string(model_texts::recapNothing));
    return;
  }
  setNotice(std::string(startRecap(true) ? model_texts::recapWorking : model_texts::recapNoModel));
}

bool AppModel::startRecap(bool manual) {
  if (!*s_.selectedID || !topics_.account->hasAccount()) return false;
  const std::vector<recap::Row> rows = recapRows();
  std::optional<std::string> prompt = recap::prompt(rows);
  if (!prompt) return false;
  const auto meta = selectedMeta();
  if (!meta) return false;
  const auto& models = topics_.account->models();
  const auto model = std::ranges::find_if(models, [&](const QuvModel& m) { return m.id == meta->model; });
  if (model == models.end()) return false;
  auto provider = topics_.account->provider(*model, std::nullopt);
  if (!provider) return false;
  // Stops the call running before this one.
  FlowGate::Ticket ticket = s_.recapTask.begin();
  const std::int64_t gen = s_.recap.start();
  recapCall(meta->id, std::move(*provider), meta->model, std::move(*prompt), gen, recap::userTurns(rows), manual,
            std::move(ticket));
  return true;
}

QCoro::Task<> AppModel::recapCall(std::string id, std::shared_ptr<ModelProvider> provider, std::string model,
                                  std::string prompt, std::int64_t gen, std::int64_t turns, bool manual,
                                  FlowGate::Ticket ticket) {
  QPointer self(this);
  auto ask = [provider, model, prompt](std::stop_token stop) { return recap::ask(*provider, model, prompt, stop); };
  std::optional<recap::Answer> answer = co_await onWorker(*env_.workers, this, std::move(ask), ticket.stop);
  if (!self || !answer) co_return;
  // Spent on this session even when the answer is dropped.
  if (answer->usage) addSideUsage(id, *answer->usage);
  if (*s_.selectedID != id) co_return;
  if (manual && *s_.notice == model_texts::recapWorking) setNotice(std::nullopt);
  // A newer recap or a reset of the recap state replaced this call.
  if (!s_.recapTask.current(ticket)) co_return;
  const AwayRecapState::Shown shown = s_.recap.result(gen, recap::clean(answer->text), turns, manual);
  if (shown.kind == AwayRecapState::Shown::Kind::show) {
    showRecapLine(recap::line(shown.text));
  } else if (shown.kind == AwayRecapState::Shown::Kind::failed) {
    showRecapLine(std::string(model_texts::recapEmpty));
  }
}

void AppModel::addSideUsage(const std::string& id, const Usage& usage) {
  s_.suggestionUsage[id] += usage;
  if (*s_.selectedID == id) topics_.account->refreshUsage();
}

void AppModel::showRecapLine(std::string line) {
  if (!*s_.selectedID) return;
  editTranscript(**s_.selectedID, [line](ChatTranscript& transcript) { transcript.addNotice(line); });
  topics_.remote->remoteNotice(line);
}

}  // namespace quv::app
