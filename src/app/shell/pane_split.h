// PaneSplit: the selected session's chat, terminal and browser panes side by side in one splitter. The chat
// grows and shrinks with the window; a side pane keeps its width. A hidden pane is collapsed to width 0: the
// side panes follow their stored flags ("quv.terminal.visible", "quv.browser.visible") and the maximised pane
// of PaneLayout, the chat collapses only while a side pane is maximised. A side pane the user drags shut or
// open writes its flag back (unless a pane is maximised). The divider positions are kept under "quv.panes".
#pragma once

#include <QtWidgets/QSplitter>

#include <array>
#include <optional>

#include "app/controls/pane_layout.h"
#include "app/model/runtime/preferences.h"

namespace quv::app {

class PaneSplit : public QSplitter {
  Q_OBJECT
 public:
  static constexpr std::string_view stateKey = "quv.panes";
  // Chat, terminal, browser.
  static constexpr std::array<int, 3> initialWidths{520, 420, 480};
  static constexpr std::array<int, 3> minimumWidths{360, 280, 320};

  // The panes' contents are replaced with setPane; `preferences` and `layout` outlive the split.
  PaneSplit(Preferences& preferences, PaneLayout& layout, QWidget* parent = nullptr);

  // Puts `content` (owned from now on) into pane 0, 1 or 2, replacing what was there.
  void setPane(int index, QWidget* content);
  QWidget* pane(int index) const;
  // Brings every pane's collapsed state in line with the flags and the maximised pane.
  void apply();

  QSize sizeHint() const override { return {820, 520}; }

 private:
  bool shown(int index) const;
  void userMoved();
  void save();

  Preferences& preferences_;
  PaneLayout& layout_;
  std::array<int, 3> widths_ = initialWidths;  // the last open width of each pane
  bool checkQueued_ = false;
};

}  // namespace quv::app
