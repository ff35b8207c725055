/*
 * Answers the composer's questions and carries out its actions by forwarding to the app model.
 * State reads go straight to the model or its account topic, so this class keeps no copy that
 * could go stale. Most actions first look for a replacement in operations_: if one is set it runs
 * in place of the model's method, and its result goes back to the caller unchanged. The
 * replacements are independent, so some actions can be replaced while the rest still reach the
 * model.
 */
#include "app/composer/app_model_composer.h"

#include "app/model/app_model.h"
#include "core/workspace/timing.h"

namespace quv::app {

AppModelComposer::AppModelComposer(AppModel& model, Operations operations)
    : model_(model), operations_(std::move(operations)) {}

std::vector<std::string> AppModelComposer::queued() const { return *model_.state().queued; }

int AppModelComposer::heldCount() const {
  // The selection may be empty, so it is tested before it is used as a key; no selection counts as
  // nothing held.
  const auto& id = *model_.state().selectedID;
  if (!id) return 0;
  const auto& held = *model_.state().heldBySession;
  // Looks up with find, so asking never adds an entry. With {"a": 2} held and "b" selected, the
  // answer is 0.
  auto it = held.find(*id);
  return it == held.end() ? 0 : it->second;
}

std::optional<std::string> AppModelComposer::selectedFolder() const {
  if (auto meta = model_.selectedMeta()) return meta->cwd;
  return std::nullopt;
}

bool AppModelComposer::isCompacting() const { return *model_.state().isCompacting; }
std::optional<std::string> AppModelComposer::suggestion() const { return *model_.state().suggestion; }
bool AppModelComposer::signedIn() const { return model_.topics().account->hasAccount(); }
bool AppModelComposer::hasModels() const { return !model_.topics().account->models().empty(); }
bool AppModelComposer::isRunning() const { return model_.isRunning(); }
bool AppModelComposer::isOpening() const { return model_.isOpening(); }

bool AppModelComposer::canSend() const { return model_.canSend(); }

InputHistory& AppModelComposer::inputHistory() { return model_.inputHistory(); }
void AppModelComposer::setNotice(std::string text) { model_.setNotice(std::move(text)); }
void AppModelComposer::clearSuggestion() { model_.clearSuggestion(); }
void AppModelComposer::warmWrapper() { model_.topics().account->warmWrapper(); }

void AppModelComposer::preconnect() {
  if (operations_.preconnect) {
    operations_.preconnect();
  } else {
    model_.topics().account->preconnect();
  }
}

bool AppModelComposer::send(std::string text, std::vector<PreparedImage> images, std::vector<std::string> blocks) {
  // The arguments are moved only on the branch that returns, so the model call below still gets
  // them intact.
  if (operations_.send) return operations_.send(std::move(text), std::move(images), std::move(blocks));
  return model_.send(text, std::move(images), std::move(blocks));
}

bool AppModelComposer::sendNow(std::string draft) {
  if (operations_.sendNow) return operations_.sendNow(std::move(draft));
  return model_.sendNow(draft);
}

void AppModelComposer::enqueue(std::string text) {
  if (operations_.enqueue) {
    operations_.enqueue(std::move(text));
  } else {
    model_.enqueue(text);
  }
}

std::optional<std::string> AppModelComposer::recallQueue() {
  if (operations_.recallQueue) return operations_.recallQueue();
  return model_.recallQueue();
}

void AppModelComposer::runShell(std::string command) {
  if (operations_.runShell) {
    operations_.runShell(std::move(command));
  } else {
    model_.runShell(command);
  }
}

void AppModelComposer::stop() {
  if (operations_.stop) {
    operations_.stop();
  } else {
    model_.stop();
  }
}

QCoro::Task<std::optional<PreparedImage>> AppModelComposer::prepareImage(std::string file) {
  if (operations_.prepareImage) return operations_.prepareImage(std::move(file));
  return model_.prepareImage(std::move(file));
}

// There is no replacement for pasted bytes: they go to the model even when prepareImage is
// replaced.
QCoro::Task<std::optional<PreparedImage>> AppModelComposer::preparePasted(std::string bytes, std::string name) {
  return model_.preparePasted(std::move(bytes), std::move(name));
}

bool AppModelComposer::readDenied(const std::string& path) const {
  return operations_.readDenied ? operations_.readDenied(path) : model_.readDenied(path);
}

void AppModelComposer::addNotice(std::string text) {
  // A replacement gets the notice before the selection is looked at, so it is called even when no
  // session is selected.
  if (operations_.addNotice) {
    operations_.addNotice(std::move(text));
    return;
  }
  // Takes a copy of the selected id, so the edit keeps its target whatever happens to the
  // selection meanwhile. With no selection the notice is dropped.
  if (auto id = *model_.state().selectedID) {
    model_.editTranscript(*id, [text](ChatTranscript& transcript) { transcript.addNotice(text); });
  }
}

// Uses the timing set in the model's environment, or the shared one when none is set.
void AppModelComposer::beginTiming(std::string_view label) {
  (model_.env().timing ? *model_.env().timing : Timing::shared()).begin(label);
}

}  // namespace quv::app
