#include "app/shell/view_factories.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/shell/shell_texts.h"

namespace quv::app {
namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// The views point at string literals, so they stay valid for the whole run. A new enumerator needs
// a case here, or it gets the general name at the end.
std::string_view sheetName(Sheet sheet) {
  switch (sheet) {
    case Sheet::update: return "UpdateSheet";
    case Sheet::signIn: return "SignInSheet";
    case Sheet::context: return "ContextSheet";
    case Sheet::compact: return "CompactSheet";
    case Sheet::goal: return "GoalSheet";
    case Sheet::persona: return "PersonaSheet";
    case Sheet::status: return "StatusSheet";
    case Sheet::modeRecommendation: return "ModeRecommendationSheet";
    case Sheet::inbox: return "InboxSheet";
    case Sheet::dispatchSessions: return "DispatchSessionsSheet";
    case Sheet::workgroup: return "WorkgroupSheet";
    case Sheet::bugs: return "BugSheet";
    case Sheet::workflowNew: return "WorkflowNewSheet";
  }
  // Reached only for a value that matches none of the cases above.
  return "Sheet";
}

// The view is returned without a parent, so the caller has to place it in a layout or otherwise
// own it.
QWidget* placeholderView(std::string_view name) {
  auto* view = new QWidget;
  view->setObjectName(text(name));
  auto* layout = new QVBoxLayout(view);
  auto* label = new QLabel(text(name), view);
  label->setObjectName(QStringLiteral("placeholderLabel"));
  label->setAlignment(Qt::AlignCenter);
  // A disabled label is drawn in the greyed text colour.
  label->setEnabled(false);
  layout->addWidget(label);
  return view;
}

QDialog* placeholderSheet(Sheet sheet, QWidget* window) {
  auto* dialog = new QDialog(window);
  dialog->setObjectName(text(sheetName(sheet)));
  dialog->setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(dialog);
  auto* label = new QLabel(text(sheetName(sheet)), dialog);
  label->setObjectName(QStringLiteral("placeholderLabel"));
  layout->addWidget(label);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* close = buttons->addButton(text(shell_texts::placeholderClose), QDialogButtonBox::RejectRole);
  close->setDefault(true);
  // reject() hides the dialog and emits finished, the signal by which the window learns that the
  // sheet has ended.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return dialog;
}

// updateStatus is not set, so it stays an empty std::function; calling it without a test would
// throw std::bad_function_call.
ViewFactories ViewFactories::placeholders() {
  return ViewFactories{
      .sessionList = [](AppModel&) { return placeholderView("SessionList"); },
      .chat = [](AppModel&) { return placeholderView("ChatView"); },
      .terminal = [](AppModel&, const SessionMeta&) { return placeholderView("TerminalPane"); },
      .browser = [](AppModel&, const SessionMeta&) { return placeholderView("BrowserPane"); },
      .loginCard = [](AppModel&) { return placeholderView("LoginCardView"); },
      .sheet = [](Sheet sheet, AppModel&, QWidget* window) { return placeholderSheet(sheet, window); },
  };
}

}  // namespace quv::app
