// The main window's views as the program makes them, and the topics it makes them over: the real session
// list, the chat column (its composer, dropped files and page-offer banner), the sign-in card, the terminal
// pane over the process's store, the browser pane from the browser module, and every sheet that exists; the
// views still to come keep their labelled placeholders.
#pragma once

#include <functional>

#include "app/model/model_topics.h"
#include "app/model/runtime/preferences.h"
#include "app/program/program_topics.h"
#include "app/panes/browser_module.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_frame.h"
#include "app/shell/view_factories.h"
#include "app/sidebar/confirmer.h"

namespace quv::app {

class QuvApp;

struct ProgramViewParts {
  ViewEnv* view = nullptr;
  Preferences* preferences = nullptr;  // where the settings window remembers its page
  Confirmer* confirmer = nullptr;      // the session list's questions
  BrowserLoader* browsers = nullptr;   // the browser panes' module; nothing: the pane stays a placeholder
  // The app, once made: the views are made after it, and only the composer's commands ask for it.
  std::function<QuvApp*()> app;
};

// Every factory of the window; the parts outlive the views.
ViewFactories programViews(ProgramViewParts parts);
// The settings window's entry to the bug-report sheet: the sheet over the settings window (over the main
// window when none is open), deleted when it closes.
SettingsFrame::BugSheetOpener programBugSheet(const ProgramViewParts& parts);

}  // namespace quv::app
