/*
 * Collects an endpoint and a model id in a form, asks the endpoint for its models, and hands the
 * chosen one to the account model as a new row. The state is the preset index, found_, picked_ and
 * checking_; handlers change it first and then call refresh(), which sets the widgets from it.
 * check() tests the entries on the UI thread and starts runCheck(), which probes on a worker and
 * fills found_. Once found_ is set the check button gives way to the add button, and save() takes
 * picked_ from there. Editing the address or changing the preset clears found_ and picked_, so the
 * check is needed again.
 */
#include "app/settings/add_provider_sheet.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>

#include <algorithm>

#include "app/model/account/account_models.h"
#include "app/model/account/texts/account_texts.h"
#include "app/model/runtime/on_worker.h"
#include "app/settings/model_sheet_texts.h"
#include "app/style/quv_colors.h"
#include "core/settings/model_settings.h"
#include "core/settings/quv_strings.h"
#include "core/transcript/run_failure_text.h"
#include "engine/base/text.h"
#include "engine/net/http_client.h"
#include "engine/providers/default_endpoints.h"
#include "engine/providers/provider_probe.h"
#include "engine/providers/web_address.h"
#include "engine/base/korean_particles.h"

namespace quv::app {

namespace texts = model_sheet_texts;

namespace {

// Strips spaces and tabs at both ends but leaves line breaks. The result is copied into its own
// string while the temporary from toStdString() is still alive.
std::string trimmedBlanks(const QString& text) {
  return std::string(text::trim(text.toStdString(), text::TrimSet::spacesAndTabs));
}

}  // namespace

// Every widget exists before the final refresh(), which touches nearly all of them and decides
// which rows and buttons show at first.
AddProviderSheet::AddProviderSheet(AppModel& model, const ViewEnv& view, QWidget* parent)
    : ModelSheet(520, view, parent), model_(model), account_(accountOf(model)) {
  setObjectName(QStringLiteral("addProviderSheet"));
  addHeadline(qtext(texts::addTitle));

  form_ = new QFormLayout;
  kind_ = new QComboBox;
  kind_->setObjectName(QStringLiteral("kind"));
  // The items keep the order of ProviderPreset::all(), because preset() uses the picker's index
  // directly as an index into that list.
  for (const ProviderPreset& preset : ProviderPreset::all()) kind_->addItem(QString::fromStdString(preset.label()));
  form_->addRow(qtext(texts::kind), kind_);

  auto* address = new QWidget;
  auto* addressRow = new QHBoxLayout(address);
  addressRow->setContentsMargins(0, 0, 0, 0);
  url_ = new QLineEdit(QString::fromStdString(preset().defaultURL));
  url_->setObjectName(QStringLiteral("url"));
  url_->setPlaceholderText(qtext(texts::baseURLPrompt));
  addressRow->addWidget(url_, 1);
  // A push button with a menu measures its arrow beside the text rather than over it.
  registered_ = new QPushButton(qtext(texts::registered));
  registered_->setObjectName(QStringLiteral("registered"));
  registered_->setAutoDefault(false);
  registered_->setMenu(new QMenu(registered_));
  addressRow->addWidget(registered_);
  form_->addRow(qtext(texts::baseURL), address);

  keyKnown_ = new ToneLabel(qtext(texts::keyKnown) + QLatin1Char(' ') +
                                QString::fromStdString(QuvStrings::t(texts::keyOverrideKey)),
                            QuvColors::secondary, *view.appearance);
  keyKnown_->setObjectName(QStringLiteral("keyKnown"));
  keyKnown_->setFont(view.fonts.font(TextStyle::caption));
  keyKnown_->setWordWrap(true);
  form_->addRow(keyKnown_);
  key_ = new QLineEdit;
  key_->setObjectName(QStringLiteral("key"));
  key_->setEchoMode(QLineEdit::Password);
  form_->addRow(qtext(texts::apiKey), key_);
  id_ = new QLineEdit;
  id_->setObjectName(QStringLiteral("modelID"));
  form_->addRow(qtext(texts::modelID), id_);
  models_ = new QComboBox;
  models_->setObjectName(QStringLiteral("models"));
  modelsLabel_ = new QLabel;
  form_->addRow(modelsLabel_, models_);
  column()->addLayout(form_);
  addMessageLine();

  QHBoxLayout* foot = addFoot();
  progress_ = new QProgressBar;
  // An equal minimum and maximum of 0 turns the bar into a busy indicator, since the probe reports
  // no progress.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedSize(16, 16);
  foot->addWidget(progress_);
  checkingLabel_ = new QLabel;
  checkingLabel_->setObjectName(QStringLiteral("checking"));
  checkingLabel_->setFont(view.fonts.font(TextStyle::caption));
  foot->addWidget(checkingLabel_);
  foot->addStretch(1);
  addCancel(foot);
  check_ = footButton(foot, texts::check);
  check_->setObjectName(QStringLiteral("check"));
  add_ = footButton(foot, texts::add);
  add_->setObjectName(QStringLiteral("add"));

  // Connected only after the picker is filled: adding the first item moves the current index from
  // -1 to 0, which would otherwise run presetChanged() on a half-built form.
  connect(kind_, &QComboBox::currentIndexChanged, this, &AddProviderSheet::presetChanged);
  // textChanged also fires for setText(), so an address taken from the registered menu drops the
  // found models just as typing does.
  connect(url_, &QLineEdit::textChanged, this, [this] {
    resetFound();
    refresh();
  });
  // textEdited and, below, activated fire only for the user's own actions. refresh() can therefore
  // write to both widgets without coming back into setPicked().
  connect(id_, &QLineEdit::textEdited, this, [this](const QString& text) { setPicked(text.toStdString()); });
  connect(models_, &QComboBox::activated, this,
          [this](int index) { setPicked(models_->itemText(index).toStdString()); });
  connect(check_, &QPushButton::clicked, this, &AddProviderSheet::check);
  connect(add_, &QPushButton::clicked, this, &AddProviderSheet::save);
  // A key read that ends, or rows that change, may make a key known.
  connect(&account_.publisher, &Publisher::changed, this, [this](Field field) {
    if (field.is(AccountField::userRows) || field.is(AccountField::keysReady)) refresh();
  });
  connect(&model_.publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(SessionsField::settingsRevision)) refresh();
  });
  refresh();
}

// preset_ starts at 0 and afterwards holds only non-negative indexes reported by the picker, which
// has one item per preset.
const ProviderPreset& AddProviderSheet::preset() const { return ProviderPreset::all()[preset_]; }

std::vector<UserModelRow> AddProviderSheet::siblings() const {
  const std::string address = UserModelRow::trimmed(url());
  std::vector<UserModelRow> rows;
  for (const UserModelRow& row : *account_.userRows) {
    if (UserModelRow::trimmed(row.address()) == address) rows.push_back(row);
  }
  return rows;
}

// Builds a throwaway row with what the key lookup is given and asks the provider keys about it.
// The id "-" is only a filler; this row is never added to the table.
std::optional<std::string> AddProviderSheet::existingKey() const {
  const std::vector<UserModelRow> same = siblings();
  UserModelRow probe;
  probe.id = "-";
  probe.provider = preset().provider;
  probe.protocolName = preset().protocolName;
  probe.baseURL = url();
  // The first row at the same address decides: its variable is used if it names one, otherwise the
  // preset's. Later rows at that address are not consulted.
  probe.envKey = !same.empty() && same.front().envKey ? same.front().envKey : preset().envKey;
  if (!same.empty()) probe.key = same.front().key;
  auto key = account_.providerKeys().key(probe);
  if (!key) return std::nullopt;
  return *key;
}

// Has three outcomes. None means there is nothing new to store, an empty string means a key is
// needed but neither typed nor known, and other text is the key to use. check() relies on the
// empty string to ask for a key.
std::optional<std::string> AddProviderSheet::newKey() const {
  if (!preset().needsKey) return std::nullopt;
  std::string typed(text::trim(key_->text().toStdString(), text::TrimSet::whitespacesAndNewlines));
  // A key typed over a known one replaces it; an empty field leaves the known one in use.
  if (typed.empty() && existingKey()) return std::nullopt;
  return typed;
}

std::vector<std::string> AddProviderSheet::registered() const {
  const ProviderPreset& chosen = preset();
  std::vector<std::string> addresses;
  if (chosen.name != "openai-compatible" && chosen.name != "litellm" && chosen.name != "ollama") return addresses;
  // Depends on the order of the preset list: the entry at index 1 supplies the address that is
  // left out below.
  const std::string& openAI = ProviderPreset::all()[1].defaultURL;
  for (const UserModelRow& row : *account_.userRows) {
    if (row.wireProtocol() != chosen.protocolName) continue;
    if (chosen.name == "litellm" && row.provider != "litellm") continue;
    const std::string address = row.address();
    // Keeps the first occurrence in row order, so rows at A, B, A give A, B.
    if (address == openAI || std::ranges::find(addresses, address) != addresses.end()) continue;
    addresses.push_back(address);
  }
  return addresses;
}

void AddProviderSheet::presetChanged(int index) {
  // The picker reports -1 when it has no current item; cast to size_t, that would index far past
  // the preset list.
  if (index < 0) return;
  preset_ = std::size_t(index);
  {
    // Silences the address field's handler, so the reset and refresh below run once, after the new
    // address is in place.
    const QSignalBlocker quiet(url_);
    url_->setText(QString::fromStdString(preset().defaultURL));
  }
  resetFound();
  refresh();
}

// Leaves the widgets other than the message line as they are; callers follow it with refresh().
void AddProviderSheet::resetFound() {
  found_.reset();
  picked_.clear();
  setMessage(std::nullopt);
}

void AddProviderSheet::setPicked(std::string id) {
  picked_ = std::move(id);
  refresh();
}

void AddProviderSheet::check() {
  // The button is disabled during a check, but check() is public and can be called directly, so a
  // second run is stopped here too.
  if (checking_) return;
  setMessage(std::nullopt);
  const std::string base = trimmedBlanks(url_->text());
  if (!base.starts_with("http://") && !base.starts_with("https://")) {
    setMessage(std::string(texts::badScheme));
    return;
  }
  const std::optional<std::string> typed = newKey();
  if (typed && typed->empty()) {
    setMessage(std::string(texts::typeKey));
    return;
  }
  // Set before refresh() so that the check button is disabled and the progress shown by the time
  // the probe starts.
  checking_ = true;
  refresh();
  // A typed key wins over a known one. Both are read here on the UI thread, since the worker must
  // not touch the widgets.
  runCheck(checks_.begin(), base, typed ? typed : existingKey());
}

// Takes its arguments by value because the coroutine outlives the call in check(): references
// would dangle once it suspends.
QCoro::Task<> AddProviderSheet::runCheck(FlowGate::Ticket ticket, std::string base, std::optional<std::string> key) {
  QPointer self(this);
  // Runs on a worker, so it captures copies instead of the sheet and makes its own HTTP client.
  auto probe = [protocol = preset().protocolName, base, key](std::stop_token stop) {
    const CurlHTTPClient http(provider_probe::timeout);
    return provider_probe::models(protocol, base, key, http, stop);
  };
  auto answer = co_await onWorker(*model_.env().workers, this, std::move(probe), ticket.stop);
  // The sheet may have been destroyed during the wait. No member may be used before this test.
  if (!self) co_return;
  const bool cancelled = ticket.stop.stop_requested();
  checking_ = false;
  // Two layers are tested: answer is empty when the worker delivered nothing, and *answer is false
  // when the probe ended with an error. A list that arrives after a cancel falls through without
  // being shown.
  if (answer && *answer) {
    std::vector<DiscoveredModel>& list = **answer;
    if (!cancelled) {
      // An empty list still counts as found for the anthropic protocol, where the id can be typed.
      // For the others found_ stays unset, so the check button remains.
      if (!list.empty() || preset().protocolName == "anthropic") {
        found_ = std::move(list);
        // Anthropic's id is typed or picked, never taken for granted.
        picked_ = found_->empty() || preset().protocolName == "anthropic" ? std::string() : found_->front().id;
      } else {
        setMessage(std::string(texts::noModels));
      }
    }
  } else if (cancelled || !answer) {
    setMessage(std::string(texts::checkCancelled));
  } else {
    // The kind's own line says what went wrong in the user's words; the endpoint's raw text follows on a line
    // of its own, for a bug report.
    const provider_probe::Failed& failed = answer->error();
    const std::optional<std::string> line = run_failure_text::line(
        failed.kind.empty() ? std::nullopt : std::optional<std::string_view>(failed.kind), hostOf(base));
    std::string said = std::string(account_texts::keyCheckFailed) + (line ? *line + "\n" : std::string()) +
                       failed.describe();
    // The endpoint's raw text might repeat the key it was sent, so the whole message passes
    // through masked() with that key before it is shown.
    setMessage(masked(std::move(said), key.value_or("")));
  }
  refresh();
}

void AddProviderSheet::save() {
  const std::string id = trimmedBlanks(QString::fromStdString(picked_));
  if (id.empty()) return;
  const std::vector<UserModelRow>& rows = *account_.userRows;
  // A second row with a known id would be ignored by the model table, so it is never written.
  if (std::ranges::any_of(rows, [&](const UserModelRow& row) { return row.id == id; })) {
    setMessage(std::string(texts::duplicateID) + id);
    return;
  }
  // What the endpoint said about the model goes into the row only when the id matches a listed one
  // exactly. An id typed by hand that is not in the list is added without it.
  std::optional<DiscoveredModel> discovered;
  if (found_) {
    auto match = std::ranges::find(*found_, id, &DiscoveredModel::id);
    if (match != found_->end()) discovered = *match;
  }
  const std::optional<std::string> key = newKey();
  const UserModelRow row = ProviderGroup::newRow(id, preset(), url(), discovered, rows);
  // addModel() returns a text only on failure. The sheet then stays open with its entries; the
  // notice and accept() come only after success.
  if (auto failed = account_.addModel(row, key)) {
    setMessage(masked(std::move(*failed), key.value_or("")));
    return;
  }
  model_.setNotice(korean::withParticle(id, korean::Particle::object) + std::string(texts::added));
  accept();
}

void AddProviderSheet::reject() {
  checks_.cancel();
  ModelSheet::reject();
}

void AddProviderSheet::refresh() {
  const ProviderPreset& chosen = preset();
  const std::vector<std::string> addresses = registered();
  QMenu* menu = registered_->menu();
  menu->clear();
  for (const std::string& address : addresses) {
    const QString text = QString::fromStdString(address);
    menu->addAction(text, this, [this, text] { url_->setText(text); });
  }
  registered_->setVisible(!addresses.empty());

  // The key lookup is skipped for presets that need no key.
  const bool known = chosen.needsKey && existingKey().has_value();
  form_->setRowVisible(keyKnown_, known);
  // The field stays while the address is typed: a known key only adds the caption above it.
  form_->setRowVisible(key_, chosen.needsKey);

  const bool anthropic = chosen.name == "anthropic";
  form_->setRowVisible(id_, found_ && (found_->empty() || anthropic));
  id_->setPlaceholderText(qtext(anthropic ? texts::anthropicIDPrompt : texts::modelID));
  // Written only when different: while the user types, picked_ already equals the text, and
  // setting it again would move the cursor to the end.
  if (id_->text().toStdString() != picked_) id_->setText(QString::fromStdString(picked_));
  form_->setRowVisible(models_, found_ && !found_->empty());
  {
    const QSignalBlocker quiet(models_);
    models_->clear();
    if (found_) {
      for (const DiscoveredModel& found : *found_) models_->addItem(QString::fromStdString(found.id));
      // MatchFixedString alone ignores case, so the second flag is needed to tell "Model-a" from
      // "model-a". An id not in the list gives -1, which leaves the picker with no choice shown.
      models_->setCurrentIndex(models_->findText(QString::fromStdString(picked_), Qt::MatchFixedString | Qt::MatchCaseSensitive));
      modelsLabel_->setText(qtext(texts::modelsStart) + QString::number(found_->size()) + qtext(texts::modelsEnd));
    }
  }

  progress_->setVisible(checking_);
  checkingLabel_->setVisible(checking_);
  checkingLabel_->setText(url_->text() + qtext(texts::checking));
  check_->setVisible(!found_);
  check_->setEnabled(!checking_);
  add_->setVisible(found_.has_value());
  // Uses the same trimming as save(), so an id of blanks alone cannot be added.
  add_->setEnabled(!trimmedBlanks(QString::fromStdString(picked_)).empty());
}

}  // namespace quv::app
