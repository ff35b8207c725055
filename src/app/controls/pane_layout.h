// PaneLayout: which side pane, if any, is maximised (the chat and the other side pane are then collapsed).
// One shared record for the process, not kept across launches; main thread only. MaximizeButton: the small
// button a side pane puts in its header to maximise itself and to restore the split.
#pragma once

#include <QtCore/QObject>
#include <QtWidgets/QToolButton>

#include <optional>
#include <string_view>

#include "app/platform/icons.h"

namespace quv::app {

class PaneLayout : public QObject {
  Q_OBJECT
 public:
  enum class Pane { terminal, browser };

  static PaneLayout& shared();

  std::optional<Pane> maximized() const { return maximized_; }
  // Tells watchers only when the value changes.
  void setMaximized(std::optional<Pane> pane);

 signals:
  void changed();

 private:
  std::optional<Pane> maximized_;
};

class MaximizeButton : public QToolButton {
  Q_OBJECT
 public:
  // The help text and accessible name while maximised, and otherwise.
  static constexpr std::string_view restoreText = "되돌리기";
  static constexpr std::string_view maximizeText = "최대화";

  MaximizeButton(PaneLayout& layout, PaneLayout::Pane pane, const Icons& icons, QWidget* parent = nullptr);

  bool isMaximized() const { return layout_.maximized() == pane_; }

 private:
  void follow();

  PaneLayout& layout_;
  PaneLayout::Pane pane_;
  const Icons& icons_;
};

}  // namespace quv::app
