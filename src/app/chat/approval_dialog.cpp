/*
 * Builds and refills a modal sheet for one pending tool call. setRequest stores the request and
 * calls build, which throws away the old content widget and makes a new one inside the lasting
 * outer layout. Button clicks and Escape only pass a decision to answer_; neither closes the sheet
 * nor clears request_ itself. The owner has to follow up with dismiss or with another setRequest.
 */
#include "app/chat/approval_dialog.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "app/chat/approval_detail.h"
#include "app/chat/chat_row.h"
#include "app/chat/edit_diff_view.h"
#include "app/chat/tool_view_texts.h"
#include "app/controls/elided_label.h"
#include "app/controls/scheme_bindings.h"
#include "app/style/quv_colors.h"
#include "core/settings/quv_strings.h"
#include "core/transcript/edit_diff.h"
#include "engine/json/json_members.h"
#include "engine/policy/permissions/permission_gate.h"

namespace quv::app {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The rounded panel behind the input's text.
class DetailPanel final : public QWidget {
 public:
  DetailPanel(const Appearance& appearance, QWidget* parent) : QWidget(parent), appearance_(appearance) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), ApprovalDialog::kDetailRadius, ApprovalDialog::kDetailRadius);
    // The colour is resolved at each paint, so a repaint after a scheme change picks up the new
    // one. The reference to the appearance must therefore outlive the panel.
    painter.fillPath(path, withOpacity(appearance_.resolve(QuvColors::secondary), 0.08));
  }

 private:
  const Appearance& appearance_;
};

// The height of `text` wrapped at `width` in `font`, at most `most`.
int wrappedHeight(const QString& text, const QFont& font, int width, int most) {
  // Each line is measured on its own and the heights are added up. An empty line is measured as a
  // space so that it still counts as a row, and the loop stops at `most`, which spares a very long
  // text the rest of the measuring. Three rows of 15 px give 45 + 12 = 57.
  const QFontMetrics metrics(font);
  int high = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    high += metrics.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::TextWrapAnywhere,
                                 line.isEmpty() ? QStringLiteral(" ") : line)
                .height();
    if (high >= most) return most;
  }
  // The view's document margin above and below, and a little room so that a text that fits never scrolls.
  return std::min(most, high + 12);
}

}  // namespace

ApprovalDialog::ApprovalDialog(const Appearance& appearance, const Fonts& fonts, Answer answer, QWidget* parent)
    : QDialog(parent), appearance_(appearance), fonts_(fonts), answer_(std::move(answer)), outer_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("ApprovalDialog"));
  setWindowTitle(q(tool_texts::approvalTitle));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(kWidth);
  outer_->setContentsMargins(0, 0, 0, 0);
  // Ties the dialog's size to the layout's size hint, so the sheet grows and shrinks with the
  // content that build puts in.
  outer_->setSizeConstraint(QLayout::SetFixedSize);
}

void ApprovalDialog::setRequest(const ToolApprovalRequest& request, const std::optional<std::string>& cwd) {
  // An unchanged request keeps its widgets, and with them the scroll position and any selected
  // text. After dismiss the stored request is empty, so even the same request is built anew.
  if (request_ == request && cwd_ == cwd) return;
  request_ = request;
  cwd_ = cwd;
  build();
}

void ApprovalDialog::dismiss() {
  // Cleared before closing, so that a reject arriving from then on finds no request and answers
  // nothing.
  request_.reset();
  QDialog::done(QDialog::Accepted);
}

// QDialog sends Escape here. The base version is not called, as it would hide the sheet while the
// request still waits for its answer.
void ApprovalDialog::reject() {
  // Escape: deny with no reason. The dialog closes when the request is no longer pending.
  if (request_) answer_(ApprovalDecision::deny(""));
}

// The base class would turn a close into reject() and so into a denial. Ignoring the event instead
// leaves the request unanswered and the sheet open.
void ApprovalDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

QPushButton* ApprovalDialog::button(std::string_view title, ApprovalDecision decision) {
  auto* out = new QPushButton(q(title), content_);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then press
  // one of them.
  out->setAutoDefault(false);
  out->setDefault(false);
  // The decision is captured by value, so each button carries its own and does not depend on
  // request_ at the time of the click.
  connect(out, &QPushButton::clicked, this, [this, decision] { answer_(decision); });
  return out;
}

// Appends to the layout of content_, so build must have created that layout first, and the moment
// of the call decides where the box stands in the column.
QPlainTextEdit* ApprovalDialog::detailBox(const QString& text) {
  auto* panel = new DetailPanel(appearance_, content_);
  auto* inside = new QVBoxLayout(panel);
  inside->setContentsMargins(kDetailPad, kDetailPad, kDetailPad, kDetailPad);
  auto* box = new QPlainTextEdit(panel);
  box->setObjectName(QStringLiteral("approvalDetail"));
  box->setReadOnly(true);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box->setFrameShape(QFrame::NoFrame);
  box->setFocusPolicy(Qt::ClickFocus);  // the first key focus goes to the answers, not into the text
  box->setFont(fonts_.fixed(TextStyle::callout));
  box->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
  box->viewport()->setAutoFillBackground(false);
  box->setPlainText(text);
  // The wrapping width is what the paddings leave, less 16 px of slack: 520 - 40 - 16 - 16 = 448.
  // The box grows with its text up to kDetailMax and scrolls beyond that.
  box->setFixedHeight(wrappedHeight(text, box->font(), kWidth - 2 * kPad - 2 * kDetailPad - 16, kDetailMax));
  inside->addWidget(box);
  content_->layout()->addWidget(panel);
  return box;
}

void ApprovalDialog::build() {
  // Deleting the content also deletes its child widgets and takes it out of the outer layout. The
  // pointers to parts that not every request has are cleared below, so the accessors return null
  // for them; tool_, deny_ and once_ are set again on every build.
  delete content_;
  content_ = new QWidget(this);
  content_->setFixedWidth(kWidth);
  outer_->addWidget(content_);
  auto* stack = new QVBoxLayout(content_);
  stack->setContentsMargins(kPad, kPad, kPad, kPad);
  stack->setSpacing(kSpacing);
  file_ = nullptr;
  diff_ = nullptr;
  detail_ = nullptr;
  reason_ = nullptr;
  warning_ = nullptr;
  session_ = nullptr;
  always_ = nullptr;
  project_ = nullptr;
  user_ = nullptr;
  // Requires a stored request, which setRequest guarantees by assigning it just before the call.
  const ToolApprovalRequest& request = *request_;
  const QColor secondary = appearance_.resolve(QuvColors::secondary);

  auto* title = new QLabel(q(tool_texts::approvalTitle), content_);
  title->setFont(fonts_.font(TextStyle::headline));
  stack->addWidget(title);
  tool_ = new QLabel(QString::fromStdString(approval_detail::line(request.toolName)), content_);
  // A QLabel guesses the format by default, so a name that looks like markup would be rendered as
  // rich text.
  tool_->setTextFormat(Qt::PlainText);
  tool_->setFont(fonts_.font(TextStyle::title3, QFont::DemiBold));
  stack->addWidget(tool_);

  // What the call would do: an edit's whole diff (the area scrolls), else the input's text; after a diff,
  // every member it does not show.
  const std::optional<EditDiff> diff = EditDiff::make(request.toolName, request.input, std::nullopt, SIZE_MAX);
  if (diff) {
    // The label is optional on its own: without one the diff is still shown, and file_ stays null.
    // The tooltip carries the whole path because the label may be cut in the middle.
    if (const std::optional<std::string> label = EditDiff::label(request.toolName, request.input, cwd_)) {
      file_ = new ElidedLabel(QString::fromStdString(approval_detail::line(*label)), Qt::ElideMiddle, content_);
      file_->setFont(fonts_.fixed(TextStyle::callout));
      setTextColour(file_, secondary);
      file_->setToolTip(QString::fromStdString(
          approval_detail::line(json_members::stringOrEmpty(request.input, "file_path"))));
      stack->addWidget(file_);
    }
    diff_ = new EditDiffView(appearance_, fonts_, content_);
    diff_->setMaxShown(kDiffMax);
    diff_->setFocusPolicy(Qt::ClickFocus);
    diff_->setFixedWidth(kWidth - 2 * kPad);
    diff_->setDiff(*diff);
    // Read last, once the view has its limit, its width and its diff.
    diff_->setFixedHeight(diff_->sizeHint().height());
    stack->addWidget(diff_);
    // Picks the keys the diff already covers, so that the rest can be listed below it. An "Edit"
    // input that also holds "replace_all": true gets the line "replace_all: true" under its diff.
    const std::span<const std::string_view> shown =
        request.toolName == "Write" ? std::span<const std::string_view>(approval_detail::writeShown)
                                    : std::span<const std::string_view>(approval_detail::editShown);
    const std::string rest = approval_detail::rest(request.input, shown);
    // detail_ stays null when the diff covers every member.
    if (!rest.empty()) detail_ = detailBox(QString::fromStdString(rest));
  } else {
    detail_ = detailBox(QString::fromStdString(approval_detail::text(request.input)));
  }

  // Why it asks.
  if (request.reason == PermissionGate::privateAddressReason) {
    // The warning takes the place of the reason line, so exactly one of warning_ and reason_ is
    // set after a build.
    warning_ = new QLabel(QString::fromStdString(QuvStrings::t(tool_texts::privateAddressKey, {}, "ko")), content_);
    warning_->setObjectName(QStringLiteral("privateAddressWarning"));
    warning_->setFont(fonts_.font(TextStyle::callout, QFont::DemiBold));
    warning_->setWordWrap(true);
    followTextColour(warning_, appearance_, QuvColors::danger);
    stack->addWidget(warning_);
  } else {
    reason_ = new QLabel(q(tool_texts::reasonPrefix) + QString::fromStdString(approval_detail::line(request.reason)),
                         content_);
    reason_->setTextFormat(Qt::PlainText);
    reason_->setFont(fonts_.font(TextStyle::caption));
    reason_->setWordWrap(true);
    setTextColour(reason_, secondary);
    stack->addWidget(reason_);
  }

  auto* answers = new QHBoxLayout;
  deny_ = button(tool_texts::deny, ApprovalDecision::deny(""));
  answers->addWidget(deny_);
  // The stretch pushes the allowing buttons to the right edge, away from the denial on the left.
  answers->addStretch(1);
  if (request.suggestedRule) {
    // Names the suggested rule but grants the request's own (no rule passed back).
    session_ = button(std::string(tool_texts::allowSession) + approval_detail::line(*request.suggestedRule),
                      ApprovalDecision::allowForSession(std::nullopt));
    answers->addWidget(session_);
  }
  once_ = button(tool_texts::allowOnce, ApprovalDecision::allowOnce());
  answers->addWidget(once_);
  stack->addLayout(answers);

  // Both rules must be present for this row. The label names the rule to be kept, while the two
  // buttons pass back only the scope.
  if (request.suggestedRule && request.persistRule) {
    auto* row = new QHBoxLayout;
    const QString rule = QString::fromStdString(approval_detail::line(*request.persistRule));
    auto* always = new ElidedLabel(q(tool_texts::alwaysPrefix) + rule, Qt::ElideMiddle, content_);
    always->setFont(fonts_.fixed(TextStyle::caption));
    always->setToolTip(rule);
    setTextColour(always, secondary);
    always_ = always;
    row->addWidget(always_, 1);
    project_ = button(tool_texts::inProject, ApprovalDecision::allowAlways(RuleScope::project));
    project_->setToolTip(q(tool_texts::inProjectTip));
    user_ = button(tool_texts::everywhere, ApprovalDecision::allowAlways(RuleScope::user));
    user_->setToolTip(q(tool_texts::everywhereTip));
    for (QPushButton* small : {project_, user_}) {
      small->setFont(fonts_.font(TextStyle::caption));
      row->addWidget(small);
    }
    stack->addLayout(row);
  }
  // A child added to a parent that is already visible stays hidden until it is shown, which
  // matters when an open sheet is refilled. The size is adjusted after that, so that it counts the
  // new content.
  content_->show();
  adjustSize();
}

}  // namespace quv::app
