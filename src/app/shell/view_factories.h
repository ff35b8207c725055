// ViewFactories: where the main window gets the views other parts of the app build (the session list, the
// chat, the side panes, the sign-in card and the sheets). Each factory starts as a labelled placeholder and is
// replaced by its real view when that view is wired in; the window never names the concrete types.
#pragma once

#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <functional>
#include <string_view>

#include "engine/session/session_meta.h"

namespace quv::app {

class AppModel;

// The window-modal sheets the window presents, one per presentation that is a sheet.
enum class Sheet {
  update,
  signIn,
  context,
  compact,
  goal,
  persona,
  status,
  modeRecommendation,
  inbox,
  dispatchSessions,
  workgroup,
  bugs,
  workflowNew,
};

// The sheet's name as its placeholder shows it.
std::string_view sheetName(Sheet sheet);

// The normalised signature of the session list's signal that asks for a new session.
inline constexpr const char* newSessionSignal = "newSessionRequested()";

struct ViewFactories {
  using SheetFactory = std::function<QDialog*(Sheet, AppModel&, QWidget* window)>;

  // A session list that has the signal named by `newSessionSignal` gets it connected to the new-session flow.
  std::function<QWidget*(AppModel&)> sessionList;
  std::function<QWidget*(AppModel&)> chat;
  std::function<QWidget*(AppModel&, const SessionMeta&)> terminal;
  std::function<QWidget*(AppModel&, const SessionMeta&)> browser;
  std::function<QWidget*(AppModel&)> loginCard;
  // A sheet parented to `window`; the window opens it with open() and treats `finished` as its end.
  SheetFactory sheet;
  // The updater's status rows in the settings window's update section; nothing: the section has none.
  std::function<QWidget*(AppModel&)> updateStatus;

  // Every factory a placeholder.
  static ViewFactories placeholders();
};

// A plain view that names what will stand in its place; its object name is `name`.
QWidget* placeholderView(std::string_view name);
// A small dialog naming the sheet, with one "닫기" button that rejects it.
QDialog* placeholderSheet(Sheet sheet, QWidget* window);

}  // namespace quv::app
