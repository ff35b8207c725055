/*
 * Builds a small dialog from a request it keeps for its whole life: three name and value rows, a
 * caption and two buttons. The texts are written once in the constructor, so later model changes
 * reach nothing but the apply button, through refresh(). Pressing that button hands the same
 * request back to the model and closes the dialog. The model and the view environment are held by
 * reference and must outlive the sheet.
 */
#include "app/sheets/mode_recommendation_sheet.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/sheets/mode_recommendation_texts.h"
#include "app/sheets/sheet_parts.h"
#include "core/settings/mode_label.h"

namespace quv::app {

namespace texts = mode_recommendation_texts;
using sheet_parts::text;

// The request is moved into request_, so the body reads request_ and not the emptied parameter.
ModeRecommendationSheet::ModeRecommendationSheet(AppModel& model, const ViewEnv& view,
                                                 ModeRecommendationRequest request, QWidget* parent)
    : QDialog(parent), model_(model), view_(view), request_(std::move(request)) {
  QVBoxLayout* column = sheet_parts::sheetColumn(this, view_, "modeRecommendationSheet", sheetWidth, texts::symbol,
                                                 texts::title);

  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(1, 1);
  // Adds one row and returns its value label, so the caller can fill it and keep the pointer; the
  // name label needs no later access.
  const auto addRow = [&](int row, std::string_view name, const char* id) {
    QLabel* key = sheet_parts::label(view_, TextStyle::body, "key", true);
    key->setText(text(name));
    key->setWordWrap(false);
    grid->addWidget(key, row, 0, Qt::AlignLeft | Qt::AlignTop);
    QLabel* value = sheet_parts::label(view_, TextStyle::body, id, false);
    // The whole cell's width, so a long reason wraps inside the sheet.
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(value, row, 1);
    return value;
  };
  suggested_ = addRow(0, texts::suggested, "suggested");
  suggested_->setFont(view_.fonts.font(TextStyle::body, QFont::Bold));
  suggested_->setText(text(mode_label::name(request_.suggestion.mode)));
  reason_ = addRow(1, texts::reason, "reason");
  // An empty reason becomes the dash from the texts, so the row is not left blank.
  reason_->setText(request_.suggestion.reason.empty() ? text(texts::noReason)
                                                      : QString::fromStdString(request_.suggestion.reason));
  reason_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  current_ = addRow(2, texts::now, "current");
  current_->setText(text(mode_label::name(request_.current)));
  column->addLayout(grid);

  QLabel* caption = sheet_parts::label(view_, TextStyle::caption, "caption", true);
  caption->setText(text(texts::caption));
  column->addWidget(caption);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  close_ = new QPushButton(text(texts::close));
  close_->setObjectName(QStringLiteral("closeButton"));
  // Without this the button would become the dialog's default when focused, and Enter would no
  // longer mean apply.
  close_->setAutoDefault(false);
  apply_ = new QPushButton(text(texts::apply));
  apply_->setObjectName(QStringLiteral("applyButton"));
  apply_->setDefault(true);
  buttons->addWidget(close_);
  buttons->addWidget(apply_);
  column->addLayout(buttons);
  sheet_parts::recolour(view_, this);
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { sheet_parts::recolour(view_, this); });

  // Escape rejects the dialog, as "닫기" does; the presentation then drops the recommendation.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, &ModeRecommendationSheet::apply);
  // A run starting or ending, or another session being selected, can change what isRunning()
  // answers, so both lead to refresh().
  connect(&model.publisher(), &Publisher::changed, this, [this](const Field& field) {
    if (field.is(SessionsField::runs) || field.is(SessionsField::selectedID)) refresh();
  });
  refresh();
}

void ModeRecommendationSheet::refresh() {
  // Both modes come from the request and stay fixed, so equal modes keep the button off for good,
  // while a run turns it off just until the run ends.
  apply_->setEnabled(request_.suggestion.mode != request_.current && !model_.isRunning());
}

void ModeRecommendationSheet::apply() {
  // The sheet closes whatever the model decides; a refusal is told through the model's notice, not
  // here.
  model_.applyRecommendation(request_);
  accept();
}

}  // namespace quv::app
