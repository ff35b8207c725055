// ChatView: the chat column. The transcript of the selected session fills it; under it the agent-waiting
// banner, the banner slot, a divider, the attached-request banner and the bottom area by the session's state:
// an open session's live runs, composer and status bar (the slot's, else the StatusBar);
// a selected closed session's preview bar; nothing without a selection. Over the transcript: a busy
// indicator while the session is read, the welcome panel when it is empty. The column keeps the draft and
// its images for as long as it lives, whichever session is shown, and takes files dropped anywhere on it into
// the draft. It refreshes once per event-loop turn
// after the model changed, marking a frame for the timing log.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/chat_row.h"
#include "app/platform/view_env.h"
#include "core/composer/composer_draft.h"
#include "engine/foundation/approval.h"

class QUrl;
class QVBoxLayout;

namespace quv::app {

class AppModel;
class ApprovalDialog;
class RefreshCoalescer;
class SessionPreviewBar;
class TranscriptView;

// The composer's text and images, owned by the column and lent to the composer.
using ChatDraft = ComposerDraft;

// The views other parts place in the column; an empty slot shows a labelled placeholder.
struct ChatViewSlots {
  std::function<QWidget*(AppModel&, ChatDraft&)> composer;
  std::function<QWidget*(AppModel&)> statusBar;
  std::function<QWidget*(AppModel&)> liveRuns;
  std::function<QWidget*(AppModel&)> banners;  // above the divider
  // Answers the pending approval; none: the shown run's approval centre is answered directly.
  std::function<void(AppModel&, const ApprovalDecision&)> answer;
  // Adds files dropped on the column to the draft (the composer's rules); called once per dropped file.
  std::function<void(AppModel&, ChatDraft&, const std::vector<std::string>& paths)> addFiles;
};

class ChatView final : public QWidget {
  Q_OBJECT
 public:
  enum class Bottom { none, preview, open };
  enum class Overlay { none, busy, welcome };

  ChatView(AppModel& model, const ViewEnv& view, ChatViewSlots parts = {}, QWidget* parent = nullptr);
  ~ChatView() override;

  // Reads the model now (also done once per event-loop turn after it changed).
  void refresh();
  // Hands every dropped local file to the addFiles slot, one call each, in order; other URLs are skipped.
  void dropFiles(const QList<QUrl>& urls);

  TranscriptView* transcript() const { return transcript_; }
  ChatDraft& draft() { return draft_; }
  Bottom bottom() const { return bottomKind_; }
  Overlay overlay() const { return overlayKind_; }
  QWidget* bottomArea() const { return bottom_; }
  SessionPreviewBar* previewBar() const { return preview_; }
  QWidget* bannerSlot() const { return banners_; }
  const QFont& chatFont() const { return services_->chatFont; }
  // The approval sheet while a request is pending; nothing otherwise.
  ApprovalDialog* approval() const { return approval_; }

 private:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  ChatRowServices makeServices() const;
  void fontsChanged();
  void showBottom(Bottom kind, const std::optional<std::string>& id);
  void showOverlay(Overlay kind, const std::string& folder);
  // Opens, refills or closes the approval sheet by the pending request.
  void presentApproval();
  void answer(const ApprovalDecision& decision);
  QWidget* slotOrPlaceholder(const std::function<QWidget*(AppModel&)>& make, const char* name);

  AppModel& model_;
  const ViewEnv& view_;
  ChatViewSlots slots_;
  ChatDraft draft_;
  std::optional<ChatRowServices> services_;
  RefreshCoalescer* coalescer_;
  TranscriptView* transcript_;
  QWidget* banners_;
  QVBoxLayout* column_;
  QWidget* bottom_ = nullptr;
  SessionPreviewBar* preview_ = nullptr;
  Bottom bottomKind_ = Bottom::none;
  std::optional<std::string> bottomID_;
  Overlay overlayKind_ = Overlay::none;
  std::string overlayFolder_;
  ApprovalDialog* approval_ = nullptr;
  bool rowsWaiting_ = false;  // a refresh came while the column was not shown: its rows wait for the showing
};

}  // namespace quv::app
