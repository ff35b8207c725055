// The permission-mode menu of the chat status bar: shows the selected session's mode ("shield", or
// "exclamationmark.shield" in yolo mode), switches it, and starts a mode recommendation. Yolo mode is disabled
// when the managed settings forbid it, and otherwise asked through the yolo alert unless the user's settings
// file holds the consent. Disabled while the session runs.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "app/controls/chip_menu.h"
#include "app/controls/yolo_alert.h"
#include "app/model/app_model.h"

namespace quv::app {

namespace mode_menu_texts {
// Each mode's name and help text are the settings' mode labels.
inline constexpr std::string_view tipPrefix = "권한 모드: ";
inline constexpr std::string_view recommend = "모드 추천…";
inline constexpr std::string_view recommending = "모드 추천 받는 중…";
inline constexpr std::string_view recommendTip =
    "분류 모델에 이 세션을 보이고 알맞은 권한 모드를 추천받습니다. 적용은 직접 합니다";
// The user-layer key of the stored consent.
inline constexpr std::string_view acceptedKey = "bypassPermissionsAccepted";
}  // namespace mode_menu_texts

class ModeMenu : public ChipMenu {
  Q_OBJECT
 public:
  ModeMenu(AppModel& model, const ViewEnv& view, std::optional<QString> title = std::nullopt, QWidget* parent = nullptr);

  // The question before yolo mode; the yolo alert unless a test replaces it.
  std::function<YoloAlert::Answer(QWidget*)> ask = [](QWidget* parent) { return YoloAlert::ask(parent); };

  // The selected session's mode; default without one or for a text that names no mode.
  PermissionMode current() const;
  // Switches the selected session to `mode`, asking first for yolo mode.
  void pick(PermissionMode mode);
  void refresh();
  // Shows `title` instead of the current value (nothing: the current value again).
  void setTitle(std::optional<QString> title) {
    if (title == title_) return;
    title_ = std::move(title);
    refresh();
  }

 protected:
  void fill(QMenu& menu) override;

 private:
  std::optional<std::string> folder() const;

  AppModel& model_;
  std::optional<QString> title_;
};

}  // namespace quv::app
