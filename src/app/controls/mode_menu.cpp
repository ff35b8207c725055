#include "app/controls/mode_menu.h"

#include "core/settings/managed_policy.h"

namespace quv::app {

namespace {
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

namespace mode_menu_texts {

std::string_view name(PermissionMode mode) {
  switch (mode) {
    case PermissionMode::defaultMode: return "default mode";
    case PermissionMode::acceptEdits: return "edits mode";
    case PermissionMode::plan: return "plan mode";
    case PermissionMode::autoMode: return "auto mode";
    case PermissionMode::bypassPermissions: return "yolo mode";
  }
  return "default mode";
}

std::string_view help(PermissionMode mode) {
  switch (mode) {
    case PermissionMode::defaultMode:
      return "읽기 전용 작업은 자동으로 하고, 파일 수정과 그 밖의 명령 실행은 매번 묻습니다";
    case PermissionMode::acceptEdits:
      return "작업 폴더 안 파일 수정은 묻지 않습니다. 그 밖의 명령 실행은 계속 묻습니다";
    case PermissionMode::plan:
      return "읽기만 합니다. 파일 수정과 읽기 전용이 아닌 명령 실행은 거부됩니다";
    case PermissionMode::autoMode:
      return "edits mode에 더해, 규칙이 정하지 못한 명령은 분류 모델이 허용·차단을 판단합니다";
    case PermissionMode::bypassPermissions:
      return "모든 도구를 묻지 않고 실행합니다. 격리 없이 실행되니 주의하세요";
  }
  return {};
}

}  // namespace mode_menu_texts

ModeMenu::ModeMenu(AppModel& model, ViewEnv& view, std::optional<QString> title, QWidget* parent)
    : ChipMenu(view, parent), model_(model), title_(std::move(title)) {
  setObjectName("modeMenu");
  connect(&model.publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(SessionsField::sessions) || field.is(SessionsField::selectedID) || field.is(SessionsField::runs) ||
        field.is(SessionsField::recommendingMode)) {
      refresh();
    }
  });
  refresh();
}

PermissionMode ModeMenu::current() const {
  const auto meta = model_.selectedMeta();
  if (!meta) return PermissionMode::defaultMode;
  return permission_mode::fromRaw(meta->permissionMode).value_or(PermissionMode::defaultMode);
}

std::optional<std::string> ModeMenu::folder() const {
  if (const auto meta = model_.selectedMeta()) return meta->cwd;
  return std::nullopt;
}

void ModeMenu::refresh() {
  const PermissionMode mode = current();
  setLabel(mode == PermissionMode::bypassPermissions ? "exclamationmark.shield" : "shield",
           title_ ? *title_ : qs(mode_menu_texts::name(mode)));
  setEnabled(!model_.isRunning());
  setToolTip(qs(mode_menu_texts::tipPrefix) + qs(mode_menu_texts::help(mode)));
}

void ModeMenu::fill(QMenu& menu) {
  const bool bypassDisabled = model_.settings(folder())->bypassDisabled();
  const PermissionMode mode = current();
  for (PermissionMode row : permission_mode::allCases) {
    const bool locked = row == PermissionMode::bypassPermissions && bypassDisabled;
    QAction* action = addRow(menu, qs(mode_menu_texts::name(row)), row == mode,
                             locked ? qs(managed_text::yoloRefused) : qs(mode_menu_texts::help(row)));
    action->setObjectName(qs(permission_mode::rawValue(row)));
    action->setEnabled(!locked);
    connect(action, &QAction::triggered, this, [this, row] { pick(row); });
  }
  menu.addSeparator();
  const bool busy = *model_.state().recommendingMode;
  QAction* recommend =
      menu.addAction(qs(busy ? mode_menu_texts::recommending : mode_menu_texts::recommend), this,
                     [this] { model_.recommendMode(); });
  recommend->setObjectName("recommend");
  recommend->setEnabled(!busy && model_.state().selectedID->has_value());
  recommend->setToolTip(qs(mode_menu_texts::recommendTip));
}

void ModeMenu::pick(PermissionMode mode) {
  if (mode != PermissionMode::bypassPermissions) {
    model_.setMode(mode);
    return;
  }
  if (model_.settings(folder())->bypassAccepted()) {
    model_.setMode(mode);
    return;
  }
  switch (ask(window())) {
    case YoloAlert::Answer::cancel:
      return;
    case YoloAlert::Answer::once:
      model_.setMode(mode);
      return;
    case YoloAlert::Answer::always:
      model_.setSetting({std::string(mode_menu_texts::acceptedKey)}, JSONValue(true));
      model_.setMode(mode);
      return;
  }
}

}  // namespace quv::app
