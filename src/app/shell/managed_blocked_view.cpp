/*
 * Builds a centred column of symbol, title, problem text, note and button, held in the middle by a
 * stretch above and below. The problem label starts empty and is filled through setProblem; the
 * other texts are fixed at construction. The symbol has its colour painted in, so a scheme change
 * paints it again. A click and the Return key both end in the one recheck callback.
 */
#include "app/shell/managed_blocked_view.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QVBoxLayout>

#include "app/shell/shell_texts.h"
#include "app/style/quv_button.h"
#include "app/style/quv_colors.h"

namespace quv::app {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* centredLabel(const QString& text, const QFont& font, int maxWidth, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  // A maxWidth of 0 means no limit, as the title uses it.
  if (maxWidth > 0) label->setMaximumWidth(maxWidth);
  return label;
}

}  // namespace

ManagedBlockedView::ManagedBlockedView(const ViewEnv& view, const std::filesystem::path& managedPath,
                                       std::function<void()> recheck, QWidget* parent)
    : QWidget(parent), view_(view) {
  setObjectName(QStringLiteral("managedBlocked"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 40, 40, 40);
  layout->setSpacing(14);
  layout->addStretch(1);

  symbol_ = new QLabel(this);
  symbol_->setObjectName(QStringLiteral("managedSymbol"));
  symbol_->setAlignment(Qt::AlignCenter);
  paintSymbol();
  layout->addWidget(symbol_, 0, Qt::AlignHCenter);

  auto* title = centredLabel(q(shell_texts::managedTitle), view.fonts.font(TextStyle::title3, QFont::DemiBold), 0,
                             this);
  title->setObjectName(QStringLiteral("managedTitle"));
  layout->addWidget(title, 0, Qt::AlignHCenter);

  problem_ = centredLabel({}, view.fonts.fixed(TextStyle::callout), 560, this);
  problem_->setObjectName(QStringLiteral("managedProblem"));
  // A QLabel guesses the format by default, so a problem text that happens to look like markup
  // would be rendered instead of shown as written.
  problem_->setTextFormat(Qt::PlainText);
  problem_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  problem_->setFocusPolicy(Qt::StrongFocus);
  layout->addWidget(problem_, 0, Qt::AlignHCenter);

  auto* note = centredLabel(q(shell_texts::managedNoteStart) + QString::fromStdString(managedPath.string()) +
                                q(shell_texts::managedNoteEnd),
                            view.fonts.font(TextStyle::caption), 520, this);
  note->setObjectName(QStringLiteral("managedNote"));
  note->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(note, 0, Qt::AlignHCenter);

  recheck_ = new QuvButton(q(shell_texts::managedRecheck), QuvButton::Kind::outline, QuvButton::Size::large, this);
  recheck_->setObjectName(QStringLiteral("managedRecheck"));
  recheck_->setDefault(true);
  recheck_->setAutoDefault(true);
  connect(recheck_, &QPushButton::clicked, this, [recheck = std::move(recheck)] {
    // With an empty callback the button still clicks but does nothing.
    if (recheck) recheck();
  });
  layout->addWidget(recheck_, 0, Qt::AlignHCenter);
  layout->addStretch(1);

  connect(view.appearance.get(), &Appearance::schemeChanged, this, &ManagedBlockedView::paintSymbol);
}

void ManagedBlockedView::setProblem(const std::string& problem) {
  problem_->setText(QString::fromStdString(problem));
}

void ManagedBlockedView::paintSymbol() {
  // Runs once from the constructor and again on each scheme change, so the scheme is read here and
  // not stored.
  const QColor amber = QuvColors::resolve(QuvColors::amber, view_.appearance->scheme());
  symbol_->setPixmap(view_.icons->pixmap("building.columns", QSize(40, 40), amber, devicePixelRatioF()));
}

// Return anywhere on the screen presses the default button, also while the problem text has the focus.
void ManagedBlockedView::keyPressEvent(QKeyEvent* event) {
  // Qt reports the main Return key and the keypad's Enter as different keys. Going through click()
  // emits the button's own signal, and does nothing while the button is disabled.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    recheck_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quv::app
