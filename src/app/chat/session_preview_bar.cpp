/*
 * Offers to open a previewed session by a button or by the window's Return and Enter keys. The
 * three routes end in open(), and refresh() switches them on or off together, by whether
 * sessionsInUse contains the session's id. The code here calls refresh() once, at the end of
 * construction; a later change of that set shows only when it is called again.
 */
#include "app/chat/session_preview_bar.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/chat/chat_row.h"
#include "app/chat/chat_view_texts.h"
#include "app/controls/scheme_bindings.h"
#include "app/model/app_model.h"
#include "app/style/quv_button.h"
#include "app/style/quv_colors.h"
#include "core/workspace/open_sessions.h"

namespace quv::app {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

SessionPreviewBar::SessionPreviewBar(AppModel& model, const ViewEnv& view, std::string sessionID, QWidget* parent)
    : QWidget(parent), model_(model), id_(std::move(sessionID)) {
  setObjectName(QStringLiteral("sessionPreviewBar"));
  const Appearance& look = *view.appearance;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(10);

  auto* eye = new QLabel(this);
  followPixmap(eye, view, "eye", QSize(16, 16), QuvColors::secondary);
  row->addWidget(eye, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QLabel(q(open_sessions::previewTitle), this);
  title->setFont(view.fonts.font(TextStyle::callout));
  followTextColour(title, look, QuvColors::ink);
  hint_ = new QLabel(this);
  hint_->setWordWrap(true);
  hint_->setFont(view.fonts.font(TextStyle::caption));
  followTextColour(hint_, look, QuvColors::secondary);
  texts->addWidget(title);
  texts->addWidget(hint_);
  // The stretch of 1 gives spare width to the texts, where the wrapped hint can use it, while the
  // icon and button keep their own.
  row->addLayout(texts, 1);

  open_ = new QuvButton(q(chat_texts::open), QuvButton::Kind::primary, QuvButton::Size::large, this);
  open_->setObjectName(QStringLiteral("openSession"));
  followIcon(open_, view, "arrow.up.right.square", QuvColors::paper);
  // An auto-default button in a dialog answers Enter itself; here the shortcuts below handle the
  // key.
  open_->setAutoDefault(false);
  row->addWidget(open_, 0, Qt::AlignVCenter);
  connect(open_, &QPushButton::clicked, this, &SessionPreviewBar::open);

  // The window's default action: Return (and the keypad's Enter) opens while the button is enabled.
  returnKey_ = new QShortcut(QKeySequence(Qt::Key_Return), this);
  enterKey_ = new QShortcut(QKeySequence(Qt::Key_Enter), this);
  for (QShortcut* key : {returnKey_, enterKey_}) {
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, &SessionPreviewBar::open);
  }
  // Has to come last, as it touches the hint, the button and both shortcuts.
  refresh();
}

void SessionPreviewBar::refresh() {
  const bool inUse = model_.state().sessionsInUse->contains(id_);
  hint_->setText(q(inUse ? open_sessions::previewInUse : open_sessions::previewHint));
  open_->setEnabled(!inUse);
  // A disabled shortcut also stops claiming its key, which then reaches the focused widget.
  returnKey_->setEnabled(!inUse);
  enterKey_->setEnabled(!inUse);
}

void SessionPreviewBar::open() {
  // Goes by the button, and so by what the last refresh() saw, without asking the model again.
  if (!open_->isEnabled()) return;
  model_.openSession(id_);
}

}  // namespace quv::app
