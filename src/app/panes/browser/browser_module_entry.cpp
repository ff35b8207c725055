// The browser module's entry: the program loads this code (libquv-browser.so) the first time it needs a page
// or a pane, and reaches it only through the one exported function below.
#include "app/panes/browser_module.h"

#include <utility>

#include "app/panes/browser/browser_pane.h"
#include "app/panes/browser/browser_store.h"

namespace quv::app {
namespace {

class LoadedBrowser final : public BrowserModule {
 public:
  void start(BrowserPageSetup setup) override {
    BrowserStore::reset(std::make_unique<BrowserStore>(std::move(setup)));
  }
  BrowserPages& pages() override { return BrowserStore::shared(); }
  QWidget* pane(const SessionMeta& session, ViewEnv& view, PaneLayout& layout, Opener* opener) override {
    BrowserStore& store = BrowserStore::shared();
    return new BrowserPane(session, store.pageFor(session.id, session.cwd), store.parking(), view, layout, opener);
  }
  void stop() override { BrowserStore::reset(); }
};

}  // namespace
}  // namespace quv::app

extern "C" __attribute__((visibility("default"))) quv::app::BrowserModule* quv_browser_module() {
  static quv::app::LoadedBrowser module;
  return &module;
}
