/*
 * Keeps the chip in step with the selected session and turns a triggered row into a mode change. A
 * change published by the model leads to refresh(), which rereads the mode from the model, so no
 * copy is held here that could go stale. fill() builds the rows and hands each choice to pick(),
 * where the bypass mode has to pass a consent check before setMode is called. The recommendation
 * row only starts a request on the model.
 */
#include "app/controls/mode_menu.h"

#include "core/settings/managed_policy.h"
#include "core/settings/mode_label.h"

namespace quv::app {

namespace {
// The length is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

ModeMenu::ModeMenu(AppModel& model, const ViewEnv& view, std::optional<QString> title, QWidget* parent)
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
  // A given title replaces only the label's text; the icon, the tooltip and the enabled state
  // still follow the session.
  setLabel(mode == PermissionMode::bypassPermissions ? "exclamationmark.shield" : "shield",
           title_ ? *title_ : qs(mode_label::name(mode)));
  setEnabled(!model_.isRunning());
  setToolTip(qs(mode_menu_texts::tipPrefix) + qs(mode_label::summary(mode)));
}

void ModeMenu::fill(QMenu& menu) {
  const bool bypassDisabled = model_.settings(folder())->bypassDisabled();
  const PermissionMode mode = current();
  for (PermissionMode row : permission_mode::allCases) {
    // Only the bypass row can be locked. It stays in the list but disabled, with the refusal in
    // place of its summary.
    const bool locked = row == PermissionMode::bypassPermissions && bypassDisabled;
    QAction* action = addRow(menu, qs(mode_label::name(row)), row == mode,
                             locked ? qs(managed_text::yoloRefused) : qs(mode_label::summary(row)));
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
  // Needs a selected session, and stays off while a recommendation is already being fetched.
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
  // Cancel leaves the mode as it was, once switches without storing anything, and always stores
  // the consent as well.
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
