/*
 * Shows and offers the account's models without switching anything itself: a triggered row only
 * emits chosen() with the model's id. current() is worked out anew at each call from the session's
 * saved model, the account's default and the offered list. The label and the marked row both come
 * from it, so they agree.
 */
#include "app/controls/model_menu.h"

#include "app/model/account/account_models.h"
#include "core/settings/model_menu_section.h"
#include "core/workspace/model_choice.h"

namespace quv::app {

namespace {
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

ModelMenu::ModelMenu(AppModel& model, const ViewEnv& view, std::optional<QString> title, QWidget* parent)
    : ChipMenu(view, parent), model_(model), title_(std::move(title)) {
  setObjectName("modelMenu");
  connect(&model.publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(SessionsField::sessions) || field.is(SessionsField::selectedID) || field.is(SessionsField::runs) ||
        field.is(SessionsField::settingsRevision)) {
      refresh();
    }
  });
  // The account's models may come in after the session was shown.
  if (auto* account = dynamic_cast<AccountModels*>(model.topics().account.get())) {
    connect(&account->publisher, &Publisher::changed, this, [this](Field field) {
      if (field.is(AccountField::models)) refresh();
    });
  }
  refresh();
}

std::optional<std::string> ModelMenu::current() const {
  // Without a selected session `saved` stays empty, and the choice rests on the default and the
  // offered list.
  std::vector<std::string> offered;
  for (const QuvModel& entry : model_.topics().account->models()) offered.push_back(entry.id);
  std::optional<std::string> saved;
  if (const auto meta = model_.selectedMeta()) saved = meta->model;
  return model_choice::pick(saved, model_.topics().account->defaultModel(), offered);
}

void ModelMenu::refresh() {
  const auto chosen = current();
  // A given title wins over the current model's id, and noModel stands in when there is neither.
  setLabel("cpu", title_ ? *title_ : chosen ? qs(*chosen) : qs(model_menu_texts::noModel));
  setEnabled(!model_.isRunning() && !model_.topics().account->models().empty());
  setToolTip(qs(model_menu_texts::tip));
}

void ModelMenu::fill(QMenu& menu) {
  const auto chosen = current();
  const auto sections = ModelMenuSection::group(model_.topics().account->models());
  for (const ModelMenuSection& section : sections) {
    // A single section needs no heading to set it apart.
    if (sections.size() >= 2) addHeader(menu, qs(section.title));
    for (const ModelMenuSection::Row& row : section.rows) {
      QAction* action = addRow(menu, qs(row.name), chosen == row.id, qs(row.help));
      action->setObjectName(qs(row.id));
      // The lambda keeps its own copy of the id, because `sections` is gone by the time a row is
      // triggered. `this->` is needed since the local `chosen` hides the signal of that name.
      connect(action, &QAction::triggered, this, [this, id = qs(row.id)] { emit this->chosen(id); });
    }
  }
}

}  // namespace quv::app
