/*
 * Edits a few values of one model row in a dialog, working on its own copy of that row. The
 * constructor writes the row into text fields and a picker, and edited() parses them back into a
 * fresh copy through wholeNumber() and price(). save() passes that copy to the account model and
 * closes the sheet only when no error text comes back. The two directions must mirror each other,
 * so that a value left alone is read back as it was shown.
 */
#include "app/settings/model_row_sheet.h"

#include <QtWidgets/QFormLayout>

#include <charconv>
#include <cmath>

#include "app/model/account/account_models.h"
#include "app/settings/model_sheet_texts.h"
#include "core/status/status_line.h"
#include "engine/base/text.h"
#include "engine/base/korean_particles.h"

namespace quv::app {

namespace texts = model_sheet_texts;

namespace {

QLineEdit* field(QFormLayout* form, std::string_view label, std::string_view prompt, const QString& text) {
  auto* edit = new QLineEdit(text);
  edit->setPlaceholderText(qtext(prompt));
  form->addRow(qtext(label), edit);
  return edit;
}

// An unset value shows as an empty field, which wholeNumber() reads back as unset.
QString wholeText(const std::optional<std::int64_t>& value) {
  return value ? QString::number(*value) : QString();
}

}  // namespace

// " 200,000 " becomes "200000" and gives 200000. Commas are dropped wherever they stand, so "1,,0"
// is 10, but an inner blank as in "200 000" stops the parse and fails. A field with nothing but
// commas counts as empty.
std::expected<std::optional<std::int64_t>, UserModelRow::Invalid> ModelRowSheet::wholeNumber(std::string_view text,
                                                                                             std::string_view name) {
  std::string digits;
  for (char c : text::trim(text, text::TrimSet::spacesAndTabs)) {
    if (c != ',') digits += c;
  }
  if (digits.empty()) return std::nullopt;
  std::string_view rest = digits;
  // from_chars takes no leading "+", so one is removed here; a second one still fails.
  if (rest.starts_with('+')) rest.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // Catches text that is no number, a value too large for 64 bits, trailing characters as in
  // "12k", and negatives.
  if (error != std::errc() || end != rest.data() + rest.size() || value < 0) {
    return std::unexpected(UserModelRow::Invalid{korean::withParticle(name, korean::Particle::topic) + std::string(texts::notWhole)});
  }
  if (value == 0) return std::nullopt;
  return value;
}

// Unlike wholeNumber(), commas are not removed: "1,5" stops at the comma and fails instead of
// turning into 15. Exponents are read, so "1e3" is 1000.
std::expected<double, UserModelRow::Invalid> ModelRowSheet::price(std::string_view text) {
  const std::string_view trimmed = text::trim(text, text::TrimSet::spacesAndTabs);
  if (trimmed.empty()) return 0.0;
  std::string_view rest = trimmed;
  if (rest.starts_with('+')) rest.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // NaN and the infinities read, but a price must be a number that can be written down.
  if (rest.empty() || rest.starts_with('+') || error != std::errc() || end != rest.data() + rest.size() ||
      !std::isfinite(value) || value < 0) {
    return std::unexpected(UserModelRow::Invalid{std::string(texts::badPrice)});
  }
  return value + 0.0;  // -0 is 0
}

QString ModelRowSheet::priceText(double value) { return QString::fromStdString(StatusLine::shortestDecimal(value)); }

// The order of the calls is the order on the sheet: headline, form, optional note, message line,
// buttons.
ModelRowSheet::ModelRowSheet(AppModel& model, UserModelRow row, const ViewEnv& view, QWidget* parent)
    : ModelSheet(460, view, parent), account_(accountOf(model)), row_(std::move(row)) {
  setObjectName(QStringLiteral("modelRowSheet"));
  addHeadline(QString::fromStdString(row_.id), true);

  auto* form = new QFormLayout;
  window_ = field(form, texts::window, texts::windowPrompt, wholeText(row_.contextWindow));
  window_->setObjectName(QStringLiteral("window"));
  compact_ = field(form, texts::compact, texts::compactPrompt, wholeText(row_.autoCompactTokens));
  compact_->setObjectName(QStringLiteral("compact"));
  vision_ = new QComboBox;
  vision_->setObjectName(QStringLiteral("vision"));
  for (std::string_view item : {texts::visionUnknown, texts::visionYes, texts::visionNo}) vision_->addItem(qtext(item));
  // Unset is 0, true is 1 and false is 2. The items above must keep this order, since edited()
  // maps the index back.
  vision_->setCurrentIndex(!row_.vision ? 0 : *row_.vision ? 1 : 2);
  form->addRow(qtext(texts::vision), vision_);
  // A row without pricing leaves both price fields empty; they read back as 0 and 0, which
  // edited() turns into no pricing again.
  const QString in = row_.pricing ? priceText(row_.pricing->input) : QString();
  const QString out = row_.pricing ? priceText(row_.pricing->output) : QString();
  priceIn_ = field(form, texts::priceIn, {}, in);
  priceIn_->setObjectName(QStringLiteral("priceIn"));
  priceOut_ = field(form, texts::priceOut, {}, out);
  priceOut_->setObjectName(QStringLiteral("priceOut"));
  column()->addLayout(form);

  if (row_.wireProtocol() == "ollama") {
    ollamaNote_ = addCaption(qtext(texts::ollamaNote));
    ollamaNote_->setObjectName(QStringLiteral("ollamaNote"));
  }
  addMessageLine();

  save_ = addSaveFoot();
  connect(save_, &QPushButton::clicked, this, &ModelRowSheet::save);
}

// Starts from a copy of row_, so whatever the sheet has no field for is carried over unchanged.
// Fields are parsed from top to bottom and the first error ends it, before anything in the copy
// has been altered.
std::expected<UserModelRow, UserModelRow::Invalid> ModelRowSheet::edited() const {
  UserModelRow copy = row_;
  auto window = wholeNumber(window_->text().toStdString(), texts::windowName);
  if (!window) return std::unexpected(window.error());
  auto compact = wholeNumber(compact_->text().toStdString(), texts::compactName);
  if (!compact) return std::unexpected(compact.error());
  auto in = price(priceIn_->text().toStdString());
  if (!in) return std::unexpected(in.error());
  auto out = price(priceOut_->text().toStdString());
  if (!out) return std::unexpected(out.error());
  copy.contextWindow = *window;
  copy.autoCompactTokens = *compact;
  const int vision = vision_->currentIndex();
  copy.vision = vision == 1 ? std::optional(true) : vision == 2 ? std::optional(false) : std::nullopt;
  // Two zeros mean no pricing at all, while 3 and 0 are kept as a pair with a zero output price.
  copy.pricing = *in == 0 && *out == 0 ? std::nullopt : std::optional(ModelPricing{*in, *out});
  return copy;
}

void ModelRowSheet::save() {
  auto copy = edited();
  if (!copy) {
    setMessage(copy.error().message);
    return;
  }
  // An empty result also clears the message of an earlier attempt. With an error text the sheet
  // stays open and the typed values remain for another try.
  setMessage(account_.replaceModel(*copy));
  if (!message()) accept();
}

}  // namespace quv::app
