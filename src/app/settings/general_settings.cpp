/*
 * Builds the general page and keeps its remote-control section in step with the app model. Changes
 * reach it through coalescer_, which watches the model's publisher and, when there is one, the
 * remote link's, and leads to refresh. The opposite way is toggled, which writes the setting
 * through the model and then calls refresh too, so the switch ends up showing what is stored and
 * not what was clicked. The instruction file and data folder rows act on the data root as it is at
 * the moment of the click.
 */
#include "app/settings/general_settings.h"

#include <QtCore/QSignalBlocker>
#include <QtCore/QUrl>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <string>

#include "app/model/remote/remote_model.h"
#include "app/settings/general_page_texts.h"
#include "app/settings/layered_settings.h"
#include "app/settings/settings_form.h"
#include "app/style/quv_colors.h"
#include "core/remote/remote_settings.h"
#include "core/remote/remote_status_text.h"
#include "core/settings/setting_item.h"
#include "core/settings/settings_file_create.h"
#include "core/workspace/workspace.h"

namespace quv::app {

namespace texts = general_page_texts;

// refresh looks up the value's layer by this key and toggled writes under it, so the managed lock
// and the write concern the same setting.
const SettingsKeyPath GeneralSettings::remoteKey{"remote", "enabled"};

namespace {

// A labelled row with its button on the right.
QPushButton* addButtonRow(FormSection* section, std::string_view label, std::string_view button, const char* name) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 2, 0, 2);
  line->addWidget(new QLabel(qtext(label)), 1);
  auto* pressed = new QPushButton(qtext(button));
  pressed->setObjectName(QString::fromLatin1(name));
  // In a dialog an auto-default button can be pressed by Enter from another field; this row's
  // button should act only when it is used itself.
  pressed->setAutoDefault(false);
  line->addWidget(pressed);
  section->rows()->addWidget(row);
  return pressed;
}

}  // namespace

GeneralSettings::GeneralSettings(AppModel& model, const ViewEnv& view, QWidget* parent, FolderReveal::Bus bus)
    : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("GeneralSettings"));
  folderReveal_ = new FolderReveal(*model.env().opener, std::move(bus), this);
  QVBoxLayout* column = scrolledColumn(this);

  layered_ = new LayeredSettings(SettingItem::general(), false, model, view);
  column->addWidget(layered_);

  auto* files = new FormSection(QString(), *view.appearance);
  files->setObjectName(QStringLiteral("dataFolderSection"));
  instructions_ = addButtonRow(files, texts::instructions, texts::open, "instructions");
  reveal_ = addButtonRow(files, texts::dataFolder, texts::reveal, "revealDataFolder");
  column->addWidget(files);
  connect(instructions_, &QPushButton::clicked, this, [this] {
    const std::filesystem::path& data = model_.env().paths.dataRoot;
    openInstructions(data / Workspace::userInstructionsName, *model_.env().opener);
  });
  connect(reveal_, &QPushButton::clicked, this, [this] { folderReveal_->reveal(model_.env().paths.dataRoot); });

  auto* remote = new FormSection(qtext(texts::remoteHeader), *view.appearance);
  remote->setObjectName(QStringLiteral("remoteSection"));
  switch_ = new QCheckBox(qtext(texts::remoteSwitch));
  switch_->setObjectName(QStringLiteral("remoteSwitch"));
  remote->rows()->addWidget(switch_);
  status_ = new ToneLabel({}, QuvColors::secondary, *view.appearance);
  status_->setObjectName(QStringLiteral("remoteStatus"));
  status_->setFont(view.fonts.font(TextStyle::caption));
  status_->setWordWrap(true);
  remote->rows()->addWidget(status_);
  footer_ = new ToneLabel({}, QuvColors::secondary, *view.appearance);
  footer_->setObjectName(QStringLiteral("remoteFooter"));
  footer_->setFont(view.fonts.font(TextStyle::caption));
  footer_->setWordWrap(true);
  remote->rows()->addWidget(footer_);
  column->addWidget(remote);
  column->addStretch(1);
  connect(switch_, &QCheckBox::toggled, this, &GeneralSettings::toggled);

  coalescer_.watch(model.publisher());
  // The remote topic may be absent or of another type; the cast then gives null and only the model
  // is watched. refresh repeats the cast for the same reason.
  if (auto* link = dynamic_cast<RemoteModel*>(model.topics().remote.get())) coalescer_.watch(link->publisher);
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  // The coalescer reports changes only, so the first state has to be read here.
  refresh();
}

// Looks at the path itself and not at a link's target, so a dangling link counts as present and
// nothing is created through it. A status that cannot be read counts as absent, which leaves the
// decision to the create call. The opener is asked in every case, even when the file could not be
// made.
void GeneralSettings::openInstructions(const std::filesystem::path& file, Opener& opener) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
    // Exclusive and without following a link: a file or link that appears meanwhile is left as it is.
    (void)settings_file_create::create(file, texts::instructionsText);
  }
  opener.openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

void GeneralSettings::refresh() {
  const std::shared_ptr<const LoadedSettings> settings = model_.settings(std::nullopt);
  const bool managed = settings->layer(remoteKey) == SettingsLayer::managed;
  const bool allowed = RemotePolicy::allows(model_.orgKey());
  const bool problem = model_.state().managedProblem->has_value();
  {
    // setChecked emits toggled when the value changes; unblocked, that would write the value just
    // read back as a setting and enter refresh again.
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(RemoteSettings::enabled(*settings));
  }
  // Any one of three conditions locks the switch: the value comes from the managed layer, the
  // managed settings have a problem, or the policy refuses the organisation key. The switch still
  // shows the effective value.
  switch_->setEnabled(!managed && !problem && allowed);
  auto* link = dynamic_cast<RemoteModel*>(model_.topics().remote.get());
  // Without a link the state counts as Off, so the status line has something to describe.
  const RemoteLinkState state = link ? *link->remoteState : RemoteLinkState{RemoteLinkState::Off{}};
  // A refusal by the policy takes the place of the link's state, whatever that is.
  status_->setText(allowed ? QString::fromStdString(RemoteStatusText::line(state)) : qtext(RemotePolicy::offText));
  std::string footer(RemoteStatusText::note);
  // The dereference relies on lockReason having a text for the managed layer.
  if (managed) footer += " " + std::string(*settings_layer::lockReason(SettingsLayer::managed));
  footer_->setText(QString::fromStdString(footer));
}

// Reached by the user's own change of the switch, since refresh sets it with signals blocked.
void GeneralSettings::toggled(bool on) {
  model_.setSetting(remoteKey, JSONValue(on));
  // A failed write leaves the files as they were: show what they hold.
  refresh();
}

}  // namespace quv::app
