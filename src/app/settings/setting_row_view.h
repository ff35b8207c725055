// One catalogued setting as an editable row: the control for its kind with the layer badge, the caption and,
// when a project, local or administrator file holds the key, the lock line naming that file. The row is made
// once and updated in place from each new SettingRow, so a refresh never replaces a control the user is in;
// values set by an update never write. A change the user makes goes to `write` with the item's key path.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

#include "app/platform/view_env.h"
#include "core/settings/setting_item.h"
#include "core/settings/setting_row.h"
#include "engine/json/json_value.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace quv::app {

class LayerBadge;
class TokensField;
class ToneLabel;
class WarningLine;

class SettingRowView : public QWidget {
  Q_OBJECT
 public:
  using Write = std::function<void(const SettingsKeyPath&, const std::optional<JSONValue>&)>;
  SettingRowView(SettingItem item, const SettingRow& row, const ViewEnv& view, Write write, QWidget* parent = nullptr);

  void setRow(SettingRow row);
  const SettingItem& item() const { return item_; }
  const SettingRow& row() const { return row_; }

  // The parts, for tests (the controls of other kinds are null).
  QWidget* line() const { return line_; }
  LayerBadge* badge() const { return badge_; }
  ToneLabel* caption() const { return caption_; }
  WarningLine* lockLine() const { return lock_; }
  ToneLabel* lockText() const { return lockText_; }
  QCheckBox* toggle() const { return toggle_; }
  QLabel* shareLabel() const { return shareLabel_; }
  QToolButton* stepDown() const { return down_; }
  QToolButton* stepUp() const { return up_; }
  QPushButton* defaultButton() const { return default_; }
  QComboBox* picker() const { return picker_; }
  TokensField* tokens() const { return tokens_; }

 private:
  void buildControl(QLayout* line);
  void stepShare(int direction);
  void showEntries(bool rebuild);

  SettingItem item_;
  SettingRow row_;
  bool shown_ = false;  // a row has been shown: what it showed is in row_
  const ViewEnv& view_;
  Write write_;
  QWidget* line_ = nullptr;
  LayerBadge* badge_ = nullptr;
  ToneLabel* caption_ = nullptr;
  WarningLine* lock_ = nullptr;
  ToneLabel* lockText_ = nullptr;
  QCheckBox* toggle_ = nullptr;
  QLabel* shareLabel_ = nullptr;
  QToolButton* down_ = nullptr;
  QToolButton* up_ = nullptr;
  QPushButton* default_ = nullptr;
  QComboBox* picker_ = nullptr;
  TokensField* tokens_ = nullptr;
};

}  // namespace quv::app
