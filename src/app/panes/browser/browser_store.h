// BrowserStore: every browser page of the app, one per session id, made on first use and kept until the
// session closes, so hiding the pane or switching sessions never reloads a page. It is the model's
// BrowserPages: offers load into a session's page here and closing a session drops it. One store, made on
// first use (the browser module and tests replace it). GUI thread only.
#pragma once

#include <QtCore/QObject>
#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/model/runtime/panes.h"
#include "app/panes/browser/browser_page.h"

namespace quv::app {

class BrowserStore final : public QObject, public BrowserPages {
  Q_OBJECT
 public:
  // `setup` is given to every page; no timers: the store's own over the system clock.
  explicit BrowserStore(BrowserPageSetup setup, QObject* parent = nullptr);
  ~BrowserStore() override;

  // The one store (made with no opener and this process's home folder on first use).
  static BrowserStore& shared();
  // Replaces the one store (nothing: the next shared() makes a fresh one).
  static void reset(std::unique_ptr<BrowserStore> store = nullptr);

  // The session's page; made rooted at `folder` when it has none (a later folder is ignored).
  browser::BrowserPage& pageFor(std::string_view session, const std::string& folder);
  browser::BrowserPage* find(std::string_view session) const;
  // Where a page's view waits while no pane shows it.
  QWidget* parking();

  // BrowserPages
  app::BrowserPage& page(std::string_view session, const std::string& folder) override {
    return pageFor(session, folder);
  }
  std::optional<std::string> showing(std::string_view session) const override;
  void reload(std::string_view session) override;
  void remove(std::string_view session) override;

 private:
  BrowserPageSetup setup_;
  std::unique_ptr<MainTimers> ownTimers_;
  std::unique_ptr<QWidget> parking_;
  std::map<std::string, std::unique_ptr<browser::BrowserPage>, std::less<>> pages_;
};

}  // namespace quv::app
