// One setting row of the web-search and usage pages: a line holding the row's controls and the badge of the
// layer that supplies the key, and, when a project, local or administrator file holds the key, the lock line
// naming it; the line is then disabled.
#pragma once

#include <QtWidgets/QWidget>

#include <optional>

#include "app/platform/view_env.h"
#include "core/settings/settings_layer.h"

class QHBoxLayout;

namespace quv::app {

class LayerBadge;
class WarningLine;

class KeyPathRow : public QWidget {
  Q_OBJECT
 public:
  KeyPathRow(const char* name, const ViewEnv& view, QWidget* parent = nullptr);
  // Puts a control at the end of the line, before the badge.
  void add(QWidget* control);
  void setLayer(std::optional<SettingsLayer> layer);
  bool locked() const { return locked_; }

  QWidget* line() const { return line_; }
  LayerBadge* badge() const { return badge_; }
  WarningLine* lockLine() const { return lock_; }

 private:
  QWidget* line_;
  QHBoxLayout* controls_;
  LayerBadge* badge_;
  WarningLine* lock_;
  bool locked_ = false;
};

}  // namespace quv::app
