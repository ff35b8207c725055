// QueuedList: the messages waiting in the run's prompt queue, as their preview (a header, the first lines of
// the first three, how many more), with "바로 보내기" to send them with the draft at once.
#pragma once

#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <optional>

#include "core/composer/queue_preview.h"

class QLabel;
class QPushButton;

namespace quv::app {

struct ViewEnv;

class QueuedList final : public QWidget {
  Q_OBJECT
 public:
  explicit QueuedList(ViewEnv& view, QWidget* parent = nullptr);
  // Nothing: hidden.
  void setPreview(const std::optional<QueuePreview>& preview);
  QLabel* header() const { return header_; }
  QPushButton* sendNowButton() const { return sendNow_; }
  // The texts shown under the header, top to bottom.
  QStringList shownLines() const;

  std::function<void()> sendNow;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ViewEnv& view_;
  QLabel* header_ = nullptr;
  QPushButton* sendNow_ = nullptr;
  std::array<QLabel*, QueuePreview::maxShown> lines_{};
  QLabel* more_ = nullptr;
};

}  // namespace quv::app
