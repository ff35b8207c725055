// Composer: the input block at the foot of the chat column. Top to bottom: the queued list, the offline note,
// the attached images, the @-file menu, the slash menu, the compaction line, the history search bar (each
// only while it applies; the lists and menus are slots the composer places), then the input row with the
// message input, the paperclip and "중지" or "보내기". The rules are ComposerController's; the draft is the
// chat column's (ComposerDraft), which the column lends for the composer's lifetime.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/composer/app_model_slash.h"
#include "app/composer/composer_controller.h"
#include "app/composer/message_input.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "engine/base/clock.h"

class QLabel;
class QPushButton;
class QToolButton;
class QMimeData;
class QVBoxLayout;

namespace quv::app {

class AppModel;
struct ViewEnv;
class HistorySearchBar;
class QueuedList;
class SlashMenu;
class AtMenu;
class AtIndexBuilder;
class AttachmentStrip;
class FilePicker;
class WorkerPool;

class Composer : public QWidget {
  Q_OBJECT
 public:
  // The places above the input that other parts of the composer fill, in their order from the top.
  enum class Slot { queuedList, attachments, atMenu, slashMenu, historySearch };

  // `model` and `draft` outlive the composer.
  Composer(ComposerModel& model, ComposerDraft& draft, ViewEnv& view, QWidget* parent = nullptr);
  ~Composer() override;
  // Gives the @-menu its index, built on the pool's workers and reused on the clock; without one the menu
  // shows its loading line.
  void useAtIndex(WorkerPool& pool, std::shared_ptr<Clock> clock);
  AtIndexBuilder* atIndex() const { return atIndexBuilder_; }
  // The app's composer over the app model; it watches the model's published state itself. Its slash commands
  // reach beyond the model through `services`.
  static std::unique_ptr<Composer> over(AppModel& model, ComposerDraft& draft, ViewEnv& view,
                                        QWidget* parent = nullptr, SlashServices services = {});

  ComposerController& controller() { return controller_; }
  MessageInput& input() const { return *input_; }
  // Puts a widget in a slot (the composer takes it); it shows and hides itself.
  void setSlot(Slot slot, QWidget* widget);
  QWidget* slot(Slot slot) const { return slots_[static_cast<std::size_t>(slot)]; }
  // Refreshes from the model on the next turn of the event loop when the publisher changes.
  void watch(const Publisher& publisher);
  // Reads the model and the draft again and hands the input its newest callbacks.
  void refresh();

  // Reads a paste's or drop's images and attaches them (a text: their marks, to insert at the selection);
  // nothing: the input pastes or drops as usual. Set to the image reader at first.
  std::function<std::optional<std::string>(const QMimeData&)> onImages;

  // Adds files and folders to a draft: images attach (whatever their folder), other files and folders inside
  // the selected session's working folder become @-mentions after them; anything else is named in one
  // notice.
  static void addFiles(const std::vector<std::string>& paths, ComposerModel& model, ComposerDraft& draft);
  // The same for this composer's draft.
  void addFiles(const std::vector<std::string>& paths);
  // The paperclip: opens the file picker in the session's folder; its accepted choice goes to addFiles.
  void pickFiles();
  // The open picker; nothing while none is open.
  FilePicker* picker() const;

 private:
  void buildInputRow(QWidget* row);
  MessageInput::Callbacks callbacks();

  ComposerController controller_;
  ViewEnv& view_;
  std::unique_ptr<ComposerModel> owned_;
  std::unique_ptr<SlashModel> ownedSlash_;
  RefreshCoalescer coalescer_;
  std::array<QWidget*, 5> slots_{};
  QVBoxLayout* stack_ = nullptr;
  QLabel* offline_ = nullptr;
  QWidget* compaction_ = nullptr;
  QWidget* box_ = nullptr;
  MessageInput* input_ = nullptr;
  QToolButton* attach_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* send_ = nullptr;
  QueuedList* queued_ = nullptr;
  SlashMenu* slash_ = nullptr;
  AtMenu* at_ = nullptr;
  AtIndexBuilder* atIndexBuilder_ = nullptr;
  HistorySearchBar* search_ = nullptr;
  AttachmentStrip* strip_ = nullptr;
  QPointer<FilePicker> picker_;
};

}  // namespace quv::app
