/*
 * Builds the message composer's widgets and keeps them in step with the controller, the model and
 * the draft. Input goes one way: the input's callbacks, the menus' picks and the buttons call the
 * controller or the model. Display goes the other way: whatever changes ends in refresh, which
 * reads the whole state again and sets it on the widgets. Images and files take a longer path,
 * since their marks reach the draft only once the images are prepared, by which time the composer
 * may be gone. The composer refers to the model and the draft without owning them, except for the
 * adapters that over creates and hands to it.
 */
#include "app/composer/composer.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>

#include "app/composer/app_model_composer.h"
#include "app/composer/at_index_builder.h"
#include "app/composer/at_menu.h"
#include "app/composer/attachment_strip.h"
#include "app/composer/file_picker.h"
#include "app/composer/pasted_image_reader.h"
#include "app/composer/composer_texts.h"
#include "app/composer/history_search_bar.h"
#include "app/composer/image_adds.h"
#include "app/composer/queued_list.h"
#include "app/composer/slash_executor.h"
#include "app/composer/slash_menu.h"
#include "app/composer/workflow_menu_presenter.h"
#include "app/controls/scheme_bindings.h"
#include "core/composer/at_file_token.h"
#include "core/composer/queue_preview.h"
#include "engine/tools/image_prep.h"
#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/platform/view_env.h"
#include "app/style/quv_colors.h"
#include "core/settings/quv_strings.h"

namespace quv::app {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The rounded field behind the input: the input background, outlined in the secondary colour at 30 %.
class InputBox final : public QWidget {
 public:
  InputBox(Appearance& appearance, QWidget* parent) : QWidget(parent), appearance_(appearance) {
    setObjectName("composerInputBox");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen's width, so the 1-pixel outline falls inside the widget and is not cut
    // at its edges.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor stroke = appearance_.resolve(QuvColors::secondary);
    stroke.setAlphaF(stroke.alphaF() * 0.3f);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(appearance_.resolve(QuvColors::field));
    painter.drawRoundedRect(shape, 8, 8);
  }

 private:
  Appearance& appearance_;
};

// A small spinning arc, turning only while shown.
class BusyArc final : public QWidget {
 public:
  BusyArc(Appearance& appearance, QWidget* parent) : QWidget(parent), appearance_(appearance) {
    setFixedSize(14, 14);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
      // A step of 30 degrees every 80 ms makes a full turn in 12 steps, just under a second.
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  // The timer runs only between show and hide, so a hidden compaction line causes no repaints.
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(appearance_.resolve(QuvColors::secondary), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise; the negative start makes the
    // arc turn clockwise, and 270 degrees leave a quarter open.
    painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
  }

 private:
  Appearance& appearance_;
  QTimer timer_;
  int angle_ = 0;
};

}  // namespace

// The widgets come first and the callbacks that lead to refresh last, because refresh touches each
// of them without checking for null.
Composer::Composer(ComposerModel& model, ComposerDraft& draft, ViewEnv& view, QWidget* parent)
    : QWidget(parent), controller_(model, draft), view_(view) {
  setObjectName("composer");
  stack_ = new QVBoxLayout(this);
  stack_->setContentsMargins(12, 12, 12, 12);
  stack_->setSpacing(6);

  auto* offline = new QWidget(this);
  offline->setObjectName("composerOffline");
  auto* offlineRow = new QHBoxLayout(offline);
  offlineRow->setContentsMargins(0, 0, 0, 0);
  offlineRow->setSpacing(4);
  auto* clock = new QLabel(offline);
  followPixmap(clock, view, "clock", QSize(12, 12), QuvColors::warning);
  offline_ = new QLabel(offline);
  offline_->setObjectName("composerOfflineText");
  offline_->setFont(view.fonts.font(TextStyle::caption));
  offline_->setWordWrap(true);
  followTextColour(offline_, *view.appearance, QuvColors::warning);
  offlineRow->addWidget(clock, 0, Qt::AlignTop);
  offlineRow->addWidget(offline_, 1);

  compaction_ = new QWidget(this);
  compaction_->setObjectName("composerCompaction");
  auto* compactionRow = new QHBoxLayout(compaction_);
  compactionRow->setContentsMargins(0, 0, 0, 0);
  compactionRow->setSpacing(6);
  auto* compactionText = new QLabel(qs(composer_texts::compacting), compaction_);
  compactionText->setFont(view.fonts.font(TextStyle::callout));
  followTextColour(compactionText, *view.appearance, QuvColors::secondary);
  compactionRow->addStretch();
  compactionRow->addWidget(new BusyArc(*view.appearance, compaction_));
  compactionRow->addWidget(compactionText);
  compactionRow->addStretch();

  // The order from the top: queued list, offline note, attachments, @-menu, slash menu, compaction line,
  // history search bar, input row. Slots start as empty placeholders.
  for (auto& place : slots_) {
    // Each slot needs a widget in the stack from the start, since setSlot finds a slot's place by
    // the widget that holds it.
    place = new QWidget(this);
    place->hide();
  }
  stack_->addWidget(slots_[static_cast<std::size_t>(Slot::queuedList)]);
  stack_->addWidget(offline);
  stack_->addWidget(slots_[static_cast<std::size_t>(Slot::attachments)]);
  stack_->addWidget(slots_[static_cast<std::size_t>(Slot::atMenu)]);
  stack_->addWidget(slots_[static_cast<std::size_t>(Slot::slashMenu)]);
  stack_->addWidget(compaction_);
  stack_->addWidget(slots_[static_cast<std::size_t>(Slot::historySearch)]);
  auto* row = new QWidget(this);
  row->setObjectName("composerInputRow");
  stack_->addWidget(row);
  buildInputRow(row);

  queued_ = new QueuedList(view, this);
  queued_->sendNow = [this] { controller_.sendNow(); };
  setSlot(Slot::queuedList, queued_);
  slash_ = new SlashMenu(view, this);
  slash_->pick = [this](SlashCommand command) { controller_.completeSlash(command); };
  setSlot(Slot::slashMenu, slash_);
  at_ = new AtMenu(view, this);
  at_->pick = [this](const std::string& path) {
    // Text and caret together, so a mention inside the text leaves the caret after it.
    if (auto done = controller_.completion(path)) input_->applyEdit(done->text, done->caret);
  };
  setSlot(Slot::atMenu, at_);
  search_ = new HistorySearchBar(view, this);
  search_->changed = [this](HistorySearch search) { controller_.searchChanged(std::move(search)); };
  search_->accept = [this](std::string text) {
    controller_.acceptSearch(std::move(text));
    // The search took the keyboard, so the input gets it back and typing goes on in the accepted
    // text.
    input_->setFocus(Qt::OtherFocusReason);
  };
  setSlot(Slot::historySearch, search_);

  strip_ = new AttachmentStrip(view, this);
  strip_->remove = [this](std::int64_t number) {
    ComposerDraft& draft = controller_.draftState();
    // The removal is given the draft's text and its result becomes the new draft, so the image
    // list and the text change together.
    controller_.setDraft(draft.images.remove(number, draft.text));
    refresh();
  };
  setSlot(Slot::attachments, strip_);

  onImages = [this](const QMimeData& mime) -> std::optional<std::string> {
    const auto pasted = readPastedImages(mime);
    if (!pasted) return std::nullopt;
    // The marks go in at the selection once the images are prepared. A pasted path that names no readable
    // image keeps its notice and goes in as the text it is.
    std::string asText = pasted->fromText ? mime.text().toStdString() : std::string();
    auto apply = [self = QPointer(this), asText = std::move(asText)](ComposerDraft& draft,
                                                                     std::vector<NamedImage> prepared) {
      std::string marks = addImages(std::move(prepared), draft.images);
      if (marks.empty()) marks = asText;
      if (marks.empty()) return;
      // With the composer alive the marks go through the input, at its selection. Without it there
      // is no selection, so they go to the end of the draft, and whoever listens to the draft by
      // then is told.
      if (self) {
        self->input_->insertTyped(marks);
        self->refresh();
      } else {
        draft.text += marks;
        if (draft.edited) draft.edited();
      }
    };
    addImagesInOrder(controller_.model(), controller_.draftState(), pasted->items, std::move(apply));
    // An empty string, not nothing: the data did hold images, and their marks follow from apply.
    return std::string();
  };
  // The draft can change without this composer's doing, as when a late image add writes to it;
  // this brings such a change onto the screen.
  draft.edited = [this] { refresh(); };

  controller_.changed = [this] { refresh(); };
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  // The menus draw their rows' symbols again in the new colours.
  connect(view.appearance.get(), &Appearance::schemeChanged, this, [this] {
    refresh();
    update();
  });
  refresh();
}

// The draft can outlive the composer, and its callback captures this; left in place, the next edit
// would call into a destroyed widget.
Composer::~Composer() { controller_.draftState().edited = nullptr; }

std::unique_ptr<Composer> Composer::over(AppModel& model, ComposerDraft& draft, ViewEnv& view, QWidget* parent,
                                         SlashServices services) {
  auto port = std::make_unique<AppModelComposer>(model);
  // The composer keeps a reference to the port, which stays valid when the pointer moves into
  // owned_ on the next line, as the object itself does not move. The slash adapter below is
  // handled the same way.
  auto composer = std::make_unique<Composer>(*port, draft, view, parent);
  composer->owned_ = std::move(port);
  auto slash = std::make_unique<AppModelSlash>(model, std::move(services));
  composer->controller_.setSlashExecutor(new SlashExecutor(*slash, *model.env().timers, composer.get()));
  composer->ownedSlash_ = std::move(slash);
  // The workflow menu's sheet, while the model asks for it; its picks come back to this composer.
  new WorkflowMenuPresenter(model, composer->controller_, view, composer.get());
  // Connects the @-menu's index; a composer constructed directly has none until useAtIndex is
  // called.
  composer->useAtIndex(*model.env().workers, model.env().clock);
  composer->watch(model.publisher());
  // The cast gives null when the account topic is absent or of another type; the composer then
  // follows the app model's publisher alone.
  if (auto* account = dynamic_cast<AccountModels*>(model.topics().account.get())) {
    composer->watch(account->publisher);
  }
  return composer;
}

void Composer::buildInputRow(QWidget* row) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  box_ = new InputBox(*view_.appearance, row);
  auto* boxLayout = new QVBoxLayout(box_);
  boxLayout->setContentsMargins(6, 6, 6, 6);
  input_ = new MessageInput(box_);
  input_->setObjectName("messageInput");
  input_->setFont(view_.fonts.font(TextStyle::body));
  boxLayout->addWidget(input_);

  attach_ = new QToolButton(row);
  attach_->setObjectName("composerAttach");
  followIcon(attach_, view_, "paperclip", QuvColors::ink);
  attach_->setToolTip(qs(composer_texts::attachTip));
  attach_->setAccessibleName(qs(composer_texts::attachName));
  attach_->setAutoRaise(true);
  connect(attach_, &QToolButton::clicked, this, [this] { pickFiles(); });

  stop_ = new QPushButton(qs(composer_texts::stop), row);
  followIcon(stop_, view_, "stop.fill", QuvColors::danger);
  stop_->setObjectName("composerStop");
  // Qt ignores the shortcut of a hidden button, so it works only while refresh shows Stop. Setting
  // the button's text later would replace the shortcut with the text's own mnemonic, or with none.
  stop_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
  connect(stop_, &QPushButton::clicked, this, [this] { controller_.model().stop(); });

  send_ = new QPushButton(qs(composer_texts::send), row);
  followIcon(send_, view_, "arrow.up", QuvColors::ink);
  send_->setObjectName("composerSend");
  send_->setToolTip(qs(composer_texts::sendTip));
  connect(send_, &QPushButton::clicked, this, [this] { controller_.send(false); });

  // The box takes all spare width, and the bottom alignment keeps the buttons beside the last line
  // when the input grows.
  layout->addWidget(box_, 1, Qt::AlignBottom);
  layout->addWidget(attach_, 0, Qt::AlignBottom);
  layout->addWidget(stop_, 0, Qt::AlignBottom);
  layout->addWidget(send_, 0, Qt::AlignBottom);
}

void Composer::useAtIndex(WorkerPool& pool, std::shared_ptr<Clock> clock) {
  atIndexBuilder_ = new AtIndexBuilder(pool, std::move(clock), this);
  // The index arrives some time after the menu asked for it, so its arrival needs a refresh of its
  // own to replace the loading line with hits.
  connect(atIndexBuilder_, &AtIndexBuilder::built, this, [this] { refresh(); });
  controller_.setAtIndex(atIndexBuilder_);
}

// Works on the model and the draft alone and touches no widget. The paths are split in two: image
// files are attached and leave marks, everything else becomes a mention relative to the selected
// folder or is refused. Given a.png, notes.txt and b.png, both images are prepared together and
// the mention of notes.txt follows their marks.
void Composer::addFiles(const std::vector<std::string>& paths, ComposerModel& model, ComposerDraft& draft) {
  std::vector<PastedImage> images;
  for (const auto& path : paths) {
    if (image_prep::isImagePath(path)) images.push_back(PastedImage::file(path));
  }
  const auto folder = model.selectedFolder();
  std::string mentions;
  std::vector<std::string> refused;
  for (const auto& path : paths) {
    if (image_prep::isImagePath(path)) continue;
    std::error_code error;
    // The error_code form does not throw; a path that cannot be examined counts as a file.
    const bool isFolder = std::filesystem::is_directory(path, error);
    // Without a selected folder there is nothing to mention a path against, so each path that is
    // no image is refused.
    const auto mention = folder ? dropped_files::mention(path, isFolder, *folder) : std::nullopt;
    if (mention) {
      mentions += *mention;
    } else {
      std::string name = std::filesystem::path(path).filename().string();
      // A path that ends in a slash has an empty last part: "/data/docs/" gives "", and its parent
      // "/data/docs" then gives "docs". For "/" both are empty, and the notice names the path
      // itself.
      if (name.empty()) name = std::filesystem::path(path).parent_path().filename().string();
      refused.push_back(name.empty() ? path : name);
    }
  }
  if (!refused.empty()) model.setNotice(dropped_files::outsideNotice(refused));
  // The images' marks, then the mentions, once the images are prepared and every earlier add is in.
  auto apply = [mentions = std::move(mentions)](ComposerDraft& target, std::vector<NamedImage> prepared) {
    const std::string marks = addImages(std::move(prepared), target.images);
    // With no image prepared and no mention made, the draft stays untouched and nobody is told of
    // an edit.
    if (marks.empty() && mentions.empty()) return;
    if (!marks.empty()) target.text = dropped_files::append(marks, target.text);
    target.text = dropped_files::append(mentions, target.text);
    if (target.edited) target.edited();
  };
  // Called even when there is no image, so mentions alone still wait their turn behind earlier
  // adds.
  addImagesInOrder(model, draft, images, std::move(apply));
}

void Composer::addFiles(const std::vector<std::string>& paths) {
  addFiles(paths, controller_.model(), controller_.draftState());
  refresh();
}

FilePicker* Composer::picker() const { return picker_.data(); }

void Composer::pickFiles() {
  // The dialog deletes itself on close, which sets picker_ back to null; until then another click
  // opens no second one.
  if (picker_) return;
  const auto folder = controller_.model().selectedFolder();
  picker_ = new FilePicker(folder ? QString::fromStdString(*folder) : QString(), qs(composer_texts::pickerMessage), this);
  picker_->setAttribute(Qt::WA_DeleteOnClose);
  FilePicker* picker = picker_;
  connect(picker, &QDialog::finished, this, [this, picker](int result) {
    if (result == QDialog::Accepted) addFiles(picker->chosen());
  });
  // Returns at once; the choice comes later through finished, and a cancelled dialog adds nothing.
  picker->open();
}

// Puts the widget where the slot's present one is and deletes that one, so the order in the stack
// stays. The widget must not be the one already in the slot, as it would be deleted.
void Composer::setSlot(Slot slot, QWidget* widget) {
  QWidget*& place = slots_[static_cast<std::size_t>(slot)];
  widget->setParent(this);
  // The layout hands back the old widget's item, which now belongs to the caller; the widget
  // itself is deleted separately on the next line.
  delete stack_->replaceWidget(place, widget);
  delete place;
  place = widget;
}

void Composer::watch(const Publisher& publisher) { coalescer_.watch(publisher); }

// Made anew on each refresh, because canSend is a value taken at that moment, while the functions
// ask the controller when they are called. onImages is copied, so a replacement counts from the
// next refresh.
MessageInput::Callbacks Composer::callbacks() {
  MessageInput::Callbacks callbacks;
  callbacks.canSend = controller_.sendable();
  callbacks.onText = [this](const std::string& text) {
    // The caret has moved with the edit already; taken first, the menus match once, for the new word.
    controller_.followCaret(input_->caret());
    controller_.draftEdited(text);
  };
  callbacks.onRecall = [this] { return controller_.recall(); };
  callbacks.onImages = onImages;
  // The same reader decides here and in onImages, so a drop is taken only if its data can then be
  // read as images.
  callbacks.takesDrop = [](const QMimeData& mime) { return readPastedImages(mime).has_value(); };
  callbacks.onSuggestion = [this](SuggestionKey key) { return controller_.suggestionKey(key); };
  callbacks.onKey = [this](InputKey key, const std::string& text, std::size_t caret) {
    return controller_.key(key, text, caret);
  };
  callbacks.onCaret = [this](std::size_t caret) { controller_.setCaret(caret); };
  callbacks.onSendAsIs = [this] { return controller_.sendAsIs(); };
  callbacks.onPasteText = [this](const std::string& text) -> std::optional<std::string> {
    return controller_.pastes().add(text);
  };
  callbacks.onControlR = [this] { return controller_.controlR(); };
  callbacks.onCommandReturn = [this] { return controller_.commandReturn(); };
  callbacks.onSend = [this] { controller_.send(false); };
  callbacks.onEscape = [this] { return controller_.escape(); };
  return callbacks;
}

// Sets everything from the current state and keeps no record of what changed, so it can be called
// at any time and more often than needed.
void Composer::refresh() {
  ComposerModel& model = controller_.model();
  // Comes before the reads below, so the controller has taken in the model's change before its
  // hits, draft and placeholder are shown.
  controller_.modelChanged();
  const int held = model.heldCount();
  // The label's parent is the whole line, so the clock symbol hides along with the text. Two held
  // messages show as the text followed by " (2)".
  offline_->parentWidget()->setVisible(held > 0);
  if (held > 0) {
    offline_->setText(qs(QuvStrings::t(composer_texts::heldKey)) + " (" + QString::number(held) + ")");
  }
  compaction_->setVisible(model.isCompacting());
  queued_->setPreview(QueuePreview::of(model.queued()));
  slash_->setHits(controller_.slashHits(), controller_.slashSelected());
  at_->setHits(controller_.atHits(), controller_.atLoading(), controller_.atPartial(), controller_.atSelected());
  search_->setSearch(controller_.search(), model.inputHistory().entries());
  input_->setCallbacks(callbacks());
  input_->setPrompt(qs(controller_.placeholder()));
  input_->setText(controller_.draft());
  // Without a selected folder addFiles could mention no file, so the button is off.
  attach_->setEnabled(model.selectedFolder().has_value());
  strip_->setVisible(!controller_.draftState().images.isEmpty());
  // Also called with an empty list, which deletes the tiles of the images just removed or sent.
  strip_->setItems(controller_.draftState().images.items());
  const bool running = model.isRunning();
  // Stop and Send take turns in the same place. Only the button goes: the input's send callback
  // stays connected during a run.
  stop_->setVisible(running);
  send_->setVisible(!running);
  send_->setEnabled(controller_.sendable());
}

}  // namespace quv::app
