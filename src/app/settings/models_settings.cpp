/*
 * Builds the models page of the settings window as one throwaway widget tree, made again from the
 * account's published state at each refresh. Changes from the app model and the account model meet
 * in the coalescer, which leads to rebuild(); a colour scheme change goes there directly.
 * rebuild() picks the sections by sign-in state and account kind, and the add functions append
 * them to one column from top to bottom. Buttons change nothing in the page itself: they call the
 * account model or open a sheet through present(), and the page follows when new state is
 * published.
 */
#include "app/settings/models_settings.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "app/model/account/account_models.h"
#include "app/settings/add_provider_sheet.h"
#include "app/settings/model_row_sheet.h"
#include "app/settings/models_page_texts.h"
#include "app/settings/provider_key_sheets.h"
#include "app/settings/rule_row.h"
#include "app/settings/wrapper_sections.h"
#include "app/style/quv_colors.h"
#include "core/status/status_line.h"

namespace quv::app {

namespace texts = models_page_texts;

// The scroll area lives as long as the page, while its content is replaced by each rebuild. The
// last call fills the page at once, so content() is set before the constructor returns.
ModelsSettings::ModelsSettings(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), model_(model), account_(ModelSheet::accountOf(model)), view_(view) {
  setObjectName(QStringLiteral("modelsSettings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  column->addWidget(scroll_);
  // Two publishers feed one coalescer, since the page reads the settings revision and selected
  // session from the app model and the rows, problems and catalogue from the account model.
  coalescer_.watch(model.publisher());
  coalescer_.watch(account_.publisher);
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { rebuild(); });
  // Icons are drawn with colours resolved while building, so a scheme change needs new widgets and
  // not just a repaint.
  connect(view.appearance.get(), &Appearance::schemeChanged, this, [this] { rebuild(); });
  rebuild();
}

// Window, compaction threshold and prices are left out when the model has no value for them, while
// the vision part is there in every case, so the result is never empty. A model with none of the
// optional values gives just "이미지 모름(보냄)".
std::string ModelsSettings::details(const QuvModel& model) {
  std::vector<std::string> parts;
  if (model.contextWindow) parts.push_back(std::string(texts::window) + StatusLine::compact(*model.contextWindow));
  if (model.autoCompactTokens) {
    parts.push_back(std::string(texts::compact) + StatusLine::compact(*model.autoCompactTokens));
  }
  // Vision has three states: unset, true and false. The unset test must come first, because the
  // dereference after it needs a value.
  parts.emplace_back(!model.vision ? texts::visionUnknown : *model.vision ? texts::visionYes : texts::visionNo);
  if (model.pricing) {
    parts.push_back(std::string(texts::priceIn) + StatusLine::shortestDecimal(model.pricing->input) +
                    std::string(texts::priceOut) + StatusLine::shortestDecimal(model.pricing->output));
  }
  std::string joined;
  // The separator goes in front of a part once something has been joined, so there is none at
  // either end. Three parts a, b and c give "a · b · c".
  for (const std::string& part : parts) joined += (joined.empty() ? "" : std::string(texts::detailsJoin)) + part;
  return joined;
}

void ModelsSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The file may have changed behind the app's back.
  account_.rebuildModels(false);
}

// The new tree is built completely before it replaces the old one. Pointers into the old content
// are dead after this call, so nothing outside may keep a child widget across a refresh.
void ModelsSettings::rebuild() {
  (void)*model_.state().settingsRevision;  // every settings write lands here through the coalescer
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("modelsContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 12, 16, 12);
  // The signed-out test has to precede isPersonal(), so that a missing account gets the sign-in
  // note and neither the organisation's note nor the provider groups.
  const bool signedIn = *account_.account != nullptr;
  if (!signedIn) {
    addNote(column, texts::signedOut);
  } else if (!account_.isPersonal()) {
    const std::string name = *account_.account ? (*account_.account)->server.name : std::string(texts::orgFallback);
    addNote(column, std::string(texts::orgStart) + name + std::string(texts::orgEnd));
  } else {
    addPersonal(column);
  }
  // Personal and organisation accounts both get this list, below their own part. Signed out, the
  // page holds the note alone.
  if (signedIn) addAccountModels(column);
  column->addStretch(1);
  // The position is read before setWidget(), which removes the old content the bar belongs to.
  // Setting it back afterwards keeps the reader's place; if the page became shorter, the bar
  // clamps the value to its new range.
  const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
  scroll_->setWidget(content);  // deletes the old content
  content_ = content;
  scroll_->verticalScrollBar()->setValue(scrolled);
}

void ModelsSettings::addNote(QVBoxLayout* column, std::string_view text) {
  auto* section = new FormSection({}, *view_.appearance);
  section->setObjectName(QStringLiteral("note"));
  auto* note = new ToneLabel(qtext(text), QuvColors::secondary, *view_.appearance);
  note->setObjectName(QStringLiteral("noteText"));
  note->setWordWrap(true);
  section->rows()->addWidget(note);
  column->addWidget(section);
}

// The order of the calls is the order on the page: introduction with the add button, problems if
// there are some, provider groups, then the wrapper sections. With no user rows there are simply
// no groups.
void ModelsSettings::addPersonal(QVBoxLayout* column) {
  auto* intro = new FormSection({}, *view_.appearance);
  intro->setObjectName(QStringLiteral("intro"));
  auto* line = new QHBoxLayout;
  auto* describe = new ToneLabel(qtext(texts::describe), QuvColors::secondary, *view_.appearance);
  describe->setFont(view_.fonts.font(TextStyle::caption));
  describe->setWordWrap(true);
  line->addWidget(describe, 1);
  auto* add = new QPushButton(qtext(texts::addProvider));
  add->setObjectName(QStringLiteral("addProvider"));
  connect(add, &QPushButton::clicked, this, &ModelsSettings::openAddProvider);
  line->addWidget(add);
  intro->rows()->addLayout(line);
  column->addWidget(intro);

  if (!account_.modelProblems->empty()) {
    auto* problems = new FormSection({}, *view_.appearance);
    problems->setObjectName(QStringLiteral("problems"));
    for (const std::string& problem : *account_.modelProblems) {
      problems->rows()->addWidget(new WarningLine(QString::fromStdString(problem), view_));
    }
    column->addWidget(problems);
  }
  for (const ProviderGroup& group : ProviderGroup::groups(*account_.userRows)) addGroup(column, group);
  column->addWidget(claudeWrapperSection(model_, account_, view_));
  for (const OllamaWrapper& wrapper : OllamaWrapper::all()) {
    column->addWidget(ollamaWrapperSection(model_, account_, wrapper, view_));
  }
}

void ModelsSettings::addGroup(QVBoxLayout* column, const ProviderGroup& group) {
  // Needs a group with at least one row, as front() on an empty vector is undefined. The first row
  // stands for the whole group, both for the key's label and for the provider test below.
  const UserModelRow& first = group.rows.front();
  // With address U and protocol P the header reads "U (P) · 키: " followed by the label of the
  // key's source.
  const std::string header = group.baseURL + std::string(texts::groupProtocol) + group.wireProtocol +
                             std::string(texts::groupKey) + account_.providerKeys().label(first);
  auto* section = new FormSection(QString::fromStdString(header), *view_.appearance);
  section->setObjectName(QStringLiteral("group"));
  section->setProperty("groupID", QString::fromStdString(group.id()));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Three cases follow. A provider other than "ollama" gets both buttons; "ollama" with the
  // protocol "ollama" gets the key button alone; "ollama" with another protocol gets neither, and
  // the button line stays empty.
  const bool ollama = first.provider == "ollama";
  if (!ollama || group.wireProtocol == "ollama") {
    auto* key = new QPushButton(qtext(texts::key));
    key->setObjectName(QStringLiteral("key"));
    // The group is captured by value. The reference belongs to the caller's loop and is gone by
    // the time of a click.
    connect(key, &QPushButton::clicked, this, [this, group] { openKey(group); });
    buttons->addWidget(key);
  }
  if (!ollama) {
    auto* variable = new QPushButton(qtext(texts::variable));
    variable->setObjectName(QStringLiteral("variable"));
    connect(variable, &QPushButton::clicked, this, [this, group] { openVariable(group); });
    buttons->addWidget(variable);
  }
  section->rows()->addLayout(buttons);

  const std::optional<SessionMeta> selected = model_.selectedMeta();
  const std::vector<QuvModel>& catalogue = *account_.modelList;
  for (const UserModelRow& row : group.rows) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("row"));
    line->setProperty("rowID", QString::fromStdString(row.id));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 1, 0, 1);
    auto* id = new QLabel(QString::fromStdString(row.id));
    id->setObjectName(QStringLiteral("id"));
    id->setFont(view_.fonts.fixed(TextStyle::callout));
    layout->addWidget(id);
    if (selected && selected->model == row.id) {
      auto* check = new QLabel;
      check->setObjectName(QStringLiteral("selected"));
      check->setToolTip(qtext(texts::selectedHelp));
      // The mark is a square as high as the id's font, so it grows with the text. The pixel ratio
      // is passed along to keep it sharp on dense screens.
      const int side = QFontMetrics(id->font()).height();
      check->setPixmap(view_.icons->pixmap("checkmark", QSize(side, side),
                                           view_.appearance->resolve(QuvColors::secondary), devicePixelRatioF()));
      layout->addWidget(check);
    }
    layout->addStretch(1);
    // The catalogue's entry is preferred for the summary. A row whose id is not in the catalogue
    // is still listed, with a summary made from the row's own values.
    const auto entry = std::ranges::find(catalogue, row.id, &QuvModel::id);
    auto* summary = new ToneLabel(
        QString::fromStdString(details(entry != catalogue.end() ? *entry : QuvModel::fromRow(row))),
        QuvColors::secondary, *view_.appearance);
    summary->setObjectName(QStringLiteral("details"));
    summary->setFont(view_.fonts.font(TextStyle::caption));
    layout->addWidget(summary);
    auto* edit = new QToolButton;
    edit->setObjectName(QStringLiteral("edit"));
    edit->setAutoRaise(true);
    edit->setToolTip(qtext(texts::editHelp));
    edit->setIcon(view_.icons->icon("pencil", view_.appearance->resolve(QuvColors::ink)));
    connect(edit, &QToolButton::clicked, this, [this, row] { openRow(row); });
    layout->addWidget(edit);
    QToolButton* remove = makeRemoveButton(view_, qtext(texts::removeHelp));
    // The id is copied into the handler, because the row it comes from does not outlive this
    // build. The line disappears with a later rebuild, not here.
    connect(remove, &QToolButton::clicked, this, [this, id = row.id] { account_.removeModel(id); });
    layout->addWidget(remove);
    section->rows()->addWidget(line);
  }
  column->addWidget(section);
}

void ModelsSettings::addAccountModels(QVBoxLayout* column) {
  auto* section = new FormSection(qtext(texts::accountHeader), *view_.appearance);
  section->setObjectName(QStringLiteral("accountModels"));
  // The notice stands above the list and does not replace it: the models known so far are still
  // shown below.
  if (const auto& stale = *account_.staleModelsNotice) {
    section->rows()->addWidget(new WarningLine(QString::fromStdString(*stale), view_));
  }
  bool any = false;
  for (const QuvModel& entry : *account_.modelList) {
    // The catalogue also holds models that do not come from the sign-in. They are skipped, so
    // "any" tells whether this section got a line, which an emptiness test on the catalogue could
    // not.
    if (!entry.isSignIn()) continue;
    any = true;
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("accountModel"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 1, 0, 1);
    auto* id = new QLabel(QString::fromStdString(entry.id));
    id->setObjectName(QStringLiteral("id"));
    id->setFont(view_.fonts.fixed(TextStyle::callout));
    layout->addWidget(id);
    if (entry.remote) {
      auto* remote = new ToneLabel(qtext(texts::remote) + QString::fromStdString(*entry.remote), QuvColors::secondary,
                                   *view_.appearance);
      remote->setObjectName(QStringLiteral("remote"));
      remote->setFont(view_.fonts.font(TextStyle::caption));
      layout->addWidget(remote);
    }
    layout->addStretch(1);
    auto* summary = new ToneLabel(QString::fromStdString(details(entry)), QuvColors::secondary, *view_.appearance);
    summary->setObjectName(QStringLiteral("details"));
    summary->setFont(view_.fonts.font(TextStyle::caption));
    layout->addWidget(summary);
    section->rows()->addWidget(line);
  }
  if (!any) {
    auto* none = new ToneLabel(qtext(texts::none), QuvColors::secondary, *view_.appearance);
    none->setObjectName(QStringLiteral("empty"));
    section->rows()->addWidget(none);
  }
  column->addWidget(section);
}

// The openers create their sheet first and leave the decision to present(), which takes ownership
// in both outcomes. Callers must not use the sheet afterwards except through sheet().
void ModelsSettings::openAddProvider() { present(new AddProviderSheet(model_, view_, this)); }
void ModelsSettings::openRow(const UserModelRow& row) { present(new ModelRowSheet(model_, row, view_, this)); }
void ModelsSettings::openKey(const ProviderGroup& group) { present(new ProviderKeySheet(model_, group, view_, this)); }
void ModelsSettings::openVariable(const ProviderGroup& group) {
  present(new KeyVariableSheet(model_, group, view_, this));
}

void ModelsSettings::present(ModelSheet* sheet) {
  // With a sheet already open the new one is deleted unshown, and the open one keeps whatever was
  // typed in it.
  if (sheet_) {
    delete sheet;
    return;
  }
  sheet_ = sheet;
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    // The slot is cleared before the deferred deletion, so another sheet can open right after this
    // one finishes. Deletion has to wait for the event loop because the sheet is still emitting
    // its signal here.
    if (sheet_ == sheet) sheet_ = nullptr;
    sheet->deleteLater();
  });
  // open() returns at once, so the result is handled in the finished handler and not after this
  // line.
  sheet->open();
}

}  // namespace quv::app
