// What the composer reads of the app model and the operations it calls: the seam between the composer's
// rules and the model, so the rules run in tests over a recording model. AppModelComposer is the app's.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/sessions/pasted_image.h"
#include "engine/foundation/prepared_image.h"

namespace quv {
class InputHistory;
}

namespace quv::app {

class ComposerModel {
 public:
  virtual ~ComposerModel() = default;

  // The selected run's queued messages.
  virtual std::vector<std::string> queued() const = 0;
  // Messages of the selected session held while offline.
  virtual int heldCount() const = 0;
  // The working folder of the selected session; nothing when no session is selected.
  virtual std::optional<std::string> selectedFolder() const = 0;
  virtual bool isCompacting() const = 0;
  virtual std::optional<std::string> suggestion() const = 0;
  virtual bool signedIn() const = 0;
  virtual bool hasModels() const = 0;
  // The selected session has a live run (a message typed now is queued).
  virtual bool isRunning() const = 0;
  bool canQueue() const { return isRunning(); }
  // The selected session is still being read.
  virtual bool isOpening() const = 0;
  // A session is selected, loaded and idle.
  virtual bool canSend() const = 0;
  virtual InputHistory& inputHistory() = 0;

  virtual void setNotice(std::string text) = 0;
  virtual void clearSuggestion() = 0;
  // Pre-starts the selected model's command-line agent, then opens its endpoint's connection ahead.
  virtual void warmWrapper() = 0;
  virtual void preconnect() = 0;
  // Sends a message to the selected session; false when refused (the model said why in the notice).
  virtual bool send(std::string text, std::vector<PreparedImage> images, std::vector<std::string> blocks) = 0;
  // Joins the queued messages and the draft and sends them now, stopping a run; false when refused.
  virtual bool sendNow(std::string draft) = 0;
  // Adds a message to the selected run's prompt queue.
  virtual void enqueue(std::string text) = 0;
  // Takes every queued message back out of the run's queue (with its notice); nothing when none were queued.
  virtual std::optional<std::string> recallQueue() = 0;
  // Runs a "!" command in the selected session's folder.
  virtual void runShell(std::string command) = 0;
  virtual void stop() = 0;
  // The image file prepared to send, decoded off the GUI thread; nothing (and a notice) when a Read rule
  // denies it or it cannot be read.
  virtual QCoro::Task<std::optional<PreparedImage>> prepareImage(std::string file) = 0;
  // Pasted image bytes prepared the same way; a failure's notice names them by `name`.
  virtual QCoro::Task<std::optional<PreparedImage>> preparePasted(std::string bytes, std::string name) = 0;
  // The selected session's rules deny reading the path.
  virtual bool readDenied(const std::string& path) const = 0;
  // Starts preparing one pasted or dropped item.
  QCoro::Task<std::optional<PreparedImage>> prepare(const PastedImage& item) {
    if (const auto* data = std::get_if<PastedImage::Data>(&item.kind)) return preparePasted(data->bytes, data->name);
    return prepareImage(std::get<PastedImage::File>(item.kind).path);
  }
  // A notice row in the transcript, mirrored to a paired device.
  virtual void addNotice(std::string text) = 0;
  // Starts a timer of the opt-in timing log.
  virtual void beginTiming(std::string_view label) = 0;
};

}  // namespace quv::app
