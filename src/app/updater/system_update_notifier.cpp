/*
 * Keeps the id the desktop gave to the last notice, both to replace that notice with the next one
 * and to tell its clicks from those on other notices.
 */
#include "app/updater/system_update_notifier.h"

#include <QtCore/QPointer>

namespace quv::app {
namespace {

const QString kTitle = QStringLiteral("quv");
const QString kClick = QStringLiteral("default");

}  // namespace

SystemUpdateNotifier::SystemUpdateNotifier(Notifier& notifier, std::function<void()> activate,
                                           std::function<void()> onOpen, QObject* parent)
    : QObject(parent), notifier_(notifier), activate_(std::move(activate)), onOpen_(std::move(onOpen)) {
  connect(&notifier_, &Notifier::actionInvoked, this, [this](std::uint32_t id, const QString&) { invoked(id); });
}

QCoro::Task<> SystemUpdateNotifier::notify(std::string text) {
  // 0 means there is no earlier notice to replace; after one shown as 7, the next carries 7.
  Notification notification{kTitle, QString::fromStdString(text), {{kClick, kTitle}}, shown_.value_or(0)};
  QPointer<SystemUpdateNotifier> self(this);
  const std::optional<std::uint32_t> id = co_await notifier_.show(std::move(notification));
  // This object may be gone after the wait, so `self` is tested before `shown_` is touched.
  if (!self || !id) co_return;
  shown_ = *id;
}

void SystemUpdateNotifier::invoked(std::uint32_t id) {
  if (!shown_ || id != *shown_) return;
  if (activate_) activate_();
  if (onOpen_) onOpen_();
}

}  // namespace quv::app
