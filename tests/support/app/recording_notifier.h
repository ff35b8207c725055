// A notifier for view tests and the screenshot scenarios: keeps what it was asked to show, gives ids from 1,
// and lets the test play the user's choice of an action.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/platform/notifications.h"

namespace quv::test {

class RecordingNotifier final : public app::Notifier {
 public:
  QCoro::Task<std::optional<std::uint32_t>> show(app::Notification notification) override {
    const std::uint32_t id = notification.replaces != 0 ? notification.replaces : next_++;
    shown.push_back(std::move(notification));
    co_return id;
  }
  void close(std::uint32_t id) override {
    closedIds.push_back(id);
    emit closed(id);
  }
  void invoke(std::uint32_t id, const QString& action) { emit actionInvoked(id, action); }

  std::vector<app::Notification> shown;
  std::vector<std::uint32_t> closedIds;

 private:
  std::uint32_t next_ = 1;
};

}  // namespace quv::test
