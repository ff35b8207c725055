// SystemUpdateNotifier: the updater's notifications on the desktop. Each notice is shown as the app "quv" with
// the summary "quv", the notice as its body and the click on it as its one action; a later notice of the same
// run replaces the earlier one (the one notice of the app). A click on it (the server reports every client's
// actions, so only our own notice counts) brings the app's window up and then runs `onOpen`. Without a bus or
// a notification server nothing is shown and nothing is said.
#pragma once

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/platform/notifications.h"
#include "app/updater/update_notifier.h"

namespace quv::app {

class SystemUpdateNotifier final : public QObject, public UpdateNotifier {
  Q_OBJECT
 public:
  // `notifier` must outlive this object.
  SystemUpdateNotifier(Notifier& notifier, std::function<void()> activate, std::function<void()> onOpen,
                       QObject* parent = nullptr);

  QCoro::Task<> notify(std::string text) override;
  // The id of the notice shown last; none before the first one the desktop took.
  std::optional<std::uint32_t> shownID() const { return shown_; }

 private:
  void invoked(std::uint32_t id);

  Notifier& notifier_;
  std::function<void()> activate_;
  std::function<void()> onOpen_;
  std::optional<std::uint32_t> shown_;
};

}  // namespace quv::app
