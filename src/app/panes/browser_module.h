// The browser pane's pages and views live in a module of their own, "libquv-browser.so" beside the program:
// Qt WebEngine takes long to load and most launches never show a page. BrowserModule is what that module gives
// the program; BrowserLoader loads it the first time a page or a pane is needed and is the model's
// BrowserPages meanwhile (no page shows anything, and reloading or dropping one does nothing). The module
// uses the program's own copy of the app's code (the program exports its symbols). GUI thread only.
#pragma once

#include <QtWidgets/QWidget>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/controls/pane_layout.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/panes.h"
#include "app/platform/view_env.h"
#include "engine/session/session_meta.h"

namespace quv::app {

class Opener;

struct BrowserPageSetup {
  Opener* opener = nullptr;      // the user's default browser; nothing: outside addresses are only refused
  MainTimers* timers = nullptr;  // the load time-out's timer
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
  std::string home;  // shown as "~" in file addresses
};

class BrowserModule {
 public:
  virtual ~BrowserModule() = default;
  // Makes the module's store of pages, each made with `setup`: called once, before anything else.
  virtual void start(BrowserPageSetup setup) = 0;
  virtual BrowserPages& pages() = 0;
  // A new browser pane over the session's page (made for the session's folder on first use).
  virtual QWidget* pane(const SessionMeta& session, ViewEnv& view, PaneLayout& layout, Opener* opener) = 0;
  // Drops every page; the application must still exist.
  virtual void stop() = 0;
};

// The module's file, and its one exported function: `BrowserModule* quv_browser_module()`.
inline constexpr const char* browserModuleFile = "libquv-browser.so";
inline constexpr const char* browserModuleEntry = "quv_browser_module";

class BrowserLoader final : public BrowserPages {
 public:
  // Loads the module from `folder` when first needed and starts it with `setup`.
  BrowserLoader(std::filesystem::path folder, BrowserPageSetup setup);
  ~BrowserLoader() override;

  // The folder of the running program, links resolved: where the module is installed.
  static std::filesystem::path programFolder();

  // The module, loaded and started on the first call; nothing when it cannot be loaded (said once on the
  // standard error). It stays loaded: Qt WebEngine cannot be unloaded safely.
  BrowserModule* module();
  bool loaded() const { return module_ != nullptr; }
  // A browser pane from the module; when the module cannot be loaded, a pane that says why (missingText).
  QWidget* pane(const SessionMeta& session, ViewEnv& view, PaneLayout& layout, Opener* opener);
  // Why no page shows, in the user's words: the module's file is not beside the program (and what ships it),
  // or it is there but does not load (and which package brings the Qt WebEngine it needs), with the loader's
  // own text.
  std::string missingText() const;
  // Drops every page, if the module was loaded; the application must still exist.
  void stop();

  // BrowserPages
  BrowserPage& page(std::string_view session, const std::string& folder) override;
  std::optional<std::string> showing(std::string_view session) const override;
  void reload(std::string_view session) override;
  void remove(std::string_view session) override;

 private:
  // The page given while the module cannot be loaded: it never shows anything.
  class NoPage final : public BrowserPage {
   public:
    std::optional<std::string> showing() const override { return std::nullopt; }
    void load(const std::string&) override {}
    void reload() override {}
  };

  std::filesystem::path folder_;
  BrowserPageSetup setup_;
  BrowserModule* module_ = nullptr;
  bool failed_ = false;
  std::string why_;  // the loader's text when the module did not load
  NoPage noPage_;
};

}  // namespace quv::app
