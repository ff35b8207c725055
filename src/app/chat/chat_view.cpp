/*
 * Lays out the chat column and keeps it in step with the model. Changed fields arrive in batches
 * through the coalescer, and refresh then reads the state afresh and derives the rows, the bottom
 * area, the overlay and the approval dialog from it. The bottom and the overlay are replaced when
 * their kind or subject changes, so repeated refreshes leave a composer in place. Row services are
 * built here and handed to the transcript again whenever fonts or colours change.
 */
#include "app/chat/chat_view.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/chat/approval_dialog.h"
#include "app/chat/chat_banners.h"
#include "app/chat/chat_welcome.h"
#include "app/chat/session_preview_bar.h"
#include "app/chat/status_bar.h"
#include "app/chat/transcript_view.h"
#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/model/sessions/state/session_run.h"
#include "app/style/quv_colors.h"
#include "core/settings/font_preferences.h"
#include "engine/providers/web_address.h"

namespace quv::app {
namespace {

Timing& timingOf(const AppModel& model) { return model.env().timing ? *model.env().timing : Timing::shared(); }

// The fields the column draws from.
bool shows(const Field& field) {
  using F = SessionsField;
  // A change to a field missing from this list causes no refresh by itself, so a field that
  // refresh starts to read belongs here too.
  for (const F each : {F::sessions, F::selectedID, F::openIDs, F::transcript, F::loadingSession, F::sessionsInUse,
                       F::detailsExpanded, F::runs, F::shellRunning, F::pendingApproval}) {
    if (field.is(each)) return true;
  }
  return false;
}

QWidget* placeholder(const char* name) {
  auto* label = new QLabel(QString::fromUtf8(name));
  label->setObjectName(QString::fromUtf8(name));
  label->setAlignment(Qt::AlignCenter);
  label->setMinimumHeight(28);
  return label;
}

QWidget* busyIndicator() {
  auto* bar = new QProgressBar;
  bar->setObjectName(QStringLiteral("chatOpening"));
  // An empty range makes QProgressBar show a moving busy indicator instead of a percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(80, 6);
  return bar;
}

}  // namespace

ChatView::ChatView(AppModel& model, const ViewEnv& view, ChatViewSlots parts, QWidget* parent)
    : QWidget(parent), model_(model), view_(view), slots_(std::move(parts)), coalescer_(new RefreshCoalescer(this)) {
  setObjectName(QStringLiteral("ChatView"));
  setAcceptDrops(true);
  // The transcript is constructed from these services, so they have to exist first.
  services_.emplace(makeServices());
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  transcript_ = new TranscriptView(*services_, timingOf(model), this);
  column_->addWidget(transcript_, 1);

  column_->addWidget(new AgentWaitingBanner(model_, view_, this));
  // The slot's widget is made without a parent here; adding it to the column's layout gives it to
  // this view.
  banners_ = slots_.banners ? slots_.banners(model_) : new QWidget;
  banners_->setObjectName(QStringLiteral("chatBanners"));
  column_->addWidget(banners_);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setFixedHeight(1);
  column_->addWidget(divider);
  column_->addWidget(new AttachedRequestBanner(model_, view_, this));

  coalescer_->watch(model_.publisher());
  connect(coalescer_, &RefreshCoalescer::refresh, this, [this](const std::vector<Field>& fields) {
    // One matching field is enough, and a batch with several still costs a single refresh.
    if (std::ranges::any_of(fields, shows)) refresh();
  });
  connect(transcript_, &TranscriptView::turnsChanged, this, &ChatView::refresh);
  // The rows are drawn again in the new colours; the overlay and the bottom follow the change themselves.
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { fontsChanged(); });
  if (Preferences* preferences = model_.env().preferences.get()) {
    connect(preferences, &Preferences::changed, this, [this](const QString& key) {
      if (key.startsWith(QStringLiteral("quv.font."))) fontsChanged();
    });
  }
  // Sets up the bottom, overlay and approval from the current state. While the view is not
  // visible, the rows are only marked as waiting for showEvent.
  refresh();
}

ChatView::~ChatView() {
  // The composer goes before the draft it shows.
  delete bottom_;
}

namespace {

// The host of the address the session's model is served at; empty when the session or its model is unknown.
std::string modelHost(AppModel& model, const std::string& session) {
  // Looked up anew on each call, so a session whose model changes gets the new host. A model with
  // a cliPath yields an empty host, as an unknown one does.
  const auto meta = model.state().workspace->store().meta(session);
  if (!meta) return {};
  const auto& models = model.topics().account->models();
  const auto found = std::ranges::find_if(models, [&](const QuvModel& entry) { return entry.id == meta->model; });
  if (found == models.end() || found->cliPath) return {};
  return hostOf(found->endpoint.baseURL);
}

}  // namespace

ChatRowServices ChatView::makeServices() const {
  const AppEnv& env = model_.env();
  AnswerFonts fonts;
  // Without preferences the fonts stay at AnswerFonts' own defaults.
  if (env.preferences) {
    const FontChoice chat = font_preferences::choice(font_preferences::Area::chat, env.preferences->store());
    const FontChoice terminal =
        font_preferences::choice(font_preferences::Area::terminal, env.preferences->store());
    fonts = AnswerFonts{QString::fromStdString(chat.family), chat.size, QString::fromStdString(terminal.family),
                        terminal.size};
  }
  return ChatRowServices{
      .answer = AnswerServices{*env.opener, *env.timers, *view_.icons},
      .appearance = *view_.appearance,
      .fonts = view_.fonts,
      .clock = *env.clock,
      .chatFont = AnswerView::familyFont(fonts.chatFamily, fonts.chatSize, false),
      .answerFonts = fonts,
      .runningLines = [&env](const std::string& session, const std::string& command) {
        // The capture refers to the model's AppEnv and not to a local, so it stays valid after
        // this function returns, for as long as the model lives.
        return env.terminals ? env.terminals->runningLines(session, command) : std::vector<std::string>{};
      },
      .modelHost = [&model = model_](const std::string& session) { return modelHost(model, session); },
  };
}

void ChatView::fontsChanged() {
  // ChatRow keeps a reference to its services and not a copy, so the transcript must rebuild its
  // rows right after they are replaced.
  services_.emplace(makeServices());
  transcript_->rebuild(*services_);
}

void ChatView::refresh() {
  timingOf(model_).frame();
  const SessionsAndRuns& s = model_.state();
  const std::optional<std::string>& selectedID = *s.selectedID;
  const std::optional<SessionMeta> selected = model_.selectedMeta();
  const ChatRowContext row{
      .detailsExpanded = *s.detailsExpanded,
      .cwd = selected ? std::optional<std::string>(selected->cwd) : std::nullopt,
      .sessionID = selectedID,
  };
  const ChatTranscript& transcript = *s.transcript;
  // While the selected session is still being read, the rows shown stay (under the progress indicator) until
  // its own can be drawn: the column never goes empty on the way from one session to another. A column not yet
  // shown draws no rows: laid out before it has its size, they would be placed otherwise than at that size.
  if (!isVisible()) {
    rowsWaiting_ = true;
  } else if (!(model_.isOpening() && transcript.items().empty())) {
    // The rows drawn are whole in the model, read back from the session's spill when they were lent.
    transcript_->drawAtMost(model_.holdTurns(transcript_->turnsFor(selectedID)));
    // The result of takeChangedFrom goes straight into present; a refresh that draws no rows does
    // not ask for it.
    transcript_->present(transcript.items(), transcript.thinkingSeconds(), model_.isRunning(), row, selectedID,
                         transcript.takeChangedFrom());
  }

  // Being open takes precedence: a session that is selected but not open gets the preview bar, and
  // no selection leaves the bottom empty.
  if (model_.selectedIsOpen()) {
    showBottom(Bottom::open, selectedID);
  } else if (selected) {
    showBottom(Bottom::preview, selected->id);
  } else {
    showBottom(Bottom::none, std::nullopt);
  }
  // showBottom has just set or cleared this pointer, so it is null unless the preview is the
  // current bottom.
  if (preview_ != nullptr) preview_->refresh();

  // Items win over the opening state, so the busy indicator appears only while the opening session
  // has nothing to draw. The welcome needs a selected session that is empty and no longer opening.
  if (!transcript.items().empty()) {
    showOverlay(Overlay::none, {});
  } else if (model_.isOpening()) {
    showOverlay(Overlay::busy, {});
  } else if (selected) {
    showOverlay(Overlay::welcome, selected->cwd);
  } else {
    showOverlay(Overlay::none, {});
  }
  presentApproval();
}

void ChatView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag is cleared before the refresh. Qt already reports the widget as visible during its
  // show event, so this refresh draws the rows that were held back.
  if (std::exchange(rowsWaiting_, false)) refresh();
}

// Keeps at most one dialog: a request that follows another while the dialog is up replaces its
// content, and the dialog goes once nothing is pending.
void ChatView::presentApproval() {
  const std::optional<ToolApprovalRequest>& pending = *model_.state().pendingApproval;
  if (!pending) {
    if (approval_ != nullptr) {
      approval_->dismiss();
      // Deferred deletion lets any code of the dialog still on the call stack finish first.
      approval_->deleteLater();
      approval_ = nullptr;
    }
    return;
  }
  const std::optional<SessionMeta> selected = model_.selectedMeta();
  const std::optional<std::string> cwd = selected ? std::optional<std::string>(selected->cwd) : std::nullopt;
  if (approval_ == nullptr) {
    approval_ = new ApprovalDialog(*view_.appearance, view_.fonts,
                                   [this](const ApprovalDecision& decision) { answer(decision); }, this);
    // The request is set before opening, so the dialog first appears with its content.
    approval_->setRequest(*pending, cwd);
    approval_->open();
  } else {
    approval_->setRequest(*pending, cwd);
  }
}

// A slot, when given, takes the decision entirely. Otherwise it goes to the run of the session
// selected now, and is dropped if there is no selection or no run. The dialog is not closed here;
// that follows from pendingApproval becoming empty.
void ChatView::answer(const ApprovalDecision& decision) {
  if (slots_.answer) {
    slots_.answer(model_, decision);
    return;
  }
  const std::optional<std::string>& id = *model_.state().selectedID;
  if (!id) return;
  const auto found = model_.state().runs->find(*id);
  if (found != model_.state().runs->end()) found->second->approvals->answer(decision);
}

namespace {

// One local file is enough to accept a drag. A drop of a file and a web link is taken, and
// dropFiles then skips the link.
bool hasLocalFiles(const QMimeData& mime) {
  if (!mime.hasUrls()) return false;
  const QList<QUrl> urls = mime.urls();
  return std::ranges::any_of(urls, [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

// Files are taken without a highlight of the column.
void ChatView::dragEnterEvent(QDragEnterEvent* event) {
  if (hasLocalFiles(*event->mimeData())) event->acceptProposedAction();
}

void ChatView::dragMoveEvent(QDragMoveEvent* event) {
  if (hasLocalFiles(*event->mimeData())) event->acceptProposedAction();
}

void ChatView::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  dropFiles(event->mimeData()->urls());
}

void ChatView::dropFiles(const QList<QUrl>& urls) {
  if (!slots_.addFiles) return;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    // Each file is added on its own, but the draft reports the edit once after the loop: three
    // files give three addFiles calls and one edited call.
    slots_.addFiles(model_, draft_, {url.toLocalFile().toStdString()});
  }
  if (draft_.edited) draft_.edited();
}

QWidget* ChatView::slotOrPlaceholder(const std::function<QWidget*(AppModel&)>& make, const char* name) {
  return make ? make(model_) : placeholder(name);
}

void ChatView::showBottom(Bottom kind, const std::optional<std::string>& id) {
  // The last test compares what should exist with what does. For Bottom::open with no widget it
  // reads false == true, so the bottom is built even though kind and id match; for Bottom::none
  // with no widget it holds and nothing happens.
  if (kind == bottomKind_ && id == bottomID_ && (kind == Bottom::none) == (bottom_ == nullptr)) return;
  // The old bottom goes before a new one is made, so two composers never share draft_. preview_
  // points at the same widget and must be cleared with it.
  delete bottom_;
  bottom_ = nullptr;
  preview_ = nullptr;
  bottomKind_ = kind;
  bottomID_ = id;
  switch (kind) {
    case Bottom::none: return;
    case Bottom::preview:
      preview_ = new SessionPreviewBar(model_, view_, id.value_or(std::string()), this);
      bottom_ = preview_;
      break;
    case Bottom::open: {
      bottom_ = new QWidget(this);
      bottom_->setObjectName(QStringLiteral("chatBottom"));
      auto* stack = new QVBoxLayout(bottom_);
      stack->setContentsMargins(0, 0, 0, 0);
      stack->setSpacing(0);
      stack->addWidget(slotOrPlaceholder(slots_.liveRuns, "LiveRunsPanel"));
      // The composer's factory takes the draft as well as the model, so it cannot go through
      // slotOrPlaceholder.
      stack->addWidget(slots_.composer ? slots_.composer(model_, draft_) : placeholder("Composer"));
      stack->addWidget(slots_.statusBar ? slots_.statusBar(model_) : new StatusBar(model_, view_, bottom_));
      break;
    }
  }
  // Appended last, which keeps the bottom below the banners and the divider.
  column_->addWidget(bottom_);
}

void ChatView::showOverlay(Overlay kind, const std::string& folder) {
  // Keeps the current overlay across refreshes instead of building a new one each time. The folder
  // counts too: moving between two empty sessions in different folders makes a new welcome.
  if (kind == overlayKind_ && folder == overlayFolder_) return;
  overlayKind_ = kind;
  overlayFolder_ = folder;
  switch (kind) {
    case Overlay::none: transcript_->setOverlay(nullptr); break;
    case Overlay::busy: transcript_->setOverlay(busyIndicator()); break;
    case Overlay::welcome: transcript_->setOverlay(new ChatWelcome(view_, folder, model_.env().home)); break;
  }
}

}  // namespace quv::app
