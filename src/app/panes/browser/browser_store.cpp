/*
 * Keeps the pages in a map by session id and gives each a copy of the same setup. Lookups by
 * find() make nothing; pageFor() makes a missing page.
 */
#include "app/panes/browser/browser_store.h"

#include <QtCore/QDir>

#include <utility>

#include "engine/base/clock.h"

namespace quv::app {

namespace {

// Holds the one store; empty until shared() or reset() fills it.
std::unique_ptr<BrowserStore>& current() {
  static std::unique_ptr<BrowserStore> store;
  return store;
}

}  // namespace

BrowserStore::BrowserStore(BrowserPageSetup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
  // Must be settled before the first page, as pages copy setup_ with its timers pointer.
  if (setup_.timers == nullptr) {
    ownTimers_ = std::make_unique<MainTimers>(Clock::system());
    setup_.timers = ownTimers_.get();
  }
}

BrowserStore::~BrowserStore() {
  // Pages go first: each deletes its own view, and a view still parked would otherwise be deleted
  // with its parent and then again by its page.
  pages_.clear();
  parking_.reset();
}

BrowserStore& BrowserStore::shared() {
  if (!current()) current() = std::make_unique<BrowserStore>(BrowserPageSetup{.home = QDir::homePath().toStdString()});
  return *current();
}

// Destroys the previous store with its pages, so references from an earlier shared() end here.
void BrowserStore::reset(std::unique_ptr<BrowserStore> store) { current() = std::move(store); }

QWidget* BrowserStore::parking() {
  if (!parking_) {
    parking_ = std::make_unique<QWidget>();
    parking_->setObjectName(QStringLiteral("browserParking"));
  }
  return parking_.get();
}

browser::BrowserPage& BrowserStore::pageFor(std::string_view session, const std::string& folder) {
  auto found = pages_.find(session);
  if (found == pages_.end()) {
    found = pages_.emplace(std::string(session), std::make_unique<browser::BrowserPage>(folder, setup_, parking())).first;
  }
  return *found->second;
}

browser::BrowserPage* BrowserStore::find(std::string_view session) const {
  const auto found = pages_.find(session);
  return found == pages_.end() ? nullptr : found->second.get();
}

std::optional<std::string> BrowserStore::showing(std::string_view session) const {
  const browser::BrowserPage* page = find(session);
  return page != nullptr ? page->showing() : std::nullopt;
}

void BrowserStore::reload(std::string_view session) {
  if (browser::BrowserPage* page = find(session)) page->reload();
}

void BrowserStore::remove(std::string_view session) {
  const auto found = pages_.find(session);
  // Destroys the page and its view; an unknown id does nothing.
  if (found != pages_.end()) pages_.erase(found);
}

}  // namespace quv::app
