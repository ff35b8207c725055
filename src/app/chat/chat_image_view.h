// ChatImageView: an image of the transcript, fitted into 240 × 160 with its aspect ratio kept, on a rounded
// frame, lined up under the neighbouring rows' text, with its caption under it. An image that does not decode
// shows only the caption.
#pragma once

#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <cstdint>
#include <optional>

#include "app/chat/chat_row.h"

class QLabel;

namespace quv::app {

class ChatImageView final : public ChatRow {
  Q_OBJECT
 public:
  static constexpr int kIndent = 22;
  static constexpr int kGap = 10;
  static constexpr int kSpacing = 4;
  static constexpr QSize kBox{240, 160};
  static constexpr qreal kRadius = 6;

  ChatImageView(const ChatRowServices& services, RowFlags& flags, QWidget* parent = nullptr);
  void setValue(const ChatRowValue& value) override;
  int rowHeight(int width) const override;

  // The drawn picture's rectangle in the row; empty without a picture.
  QRect pictureRect() const;
  QLabel* caption() const { return caption_; }
  // The size a picture of `size` takes in the box.
  static QSize fitted(QSize size);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::optional<QImage> picture_;
  QPixmap framed_;  // the picture in its frame as last drawn
  QColor framedStroke_;
  std::uint64_t framedKey_ = 0;  // the imageKey of the picture drawn
  QLabel* caption_;
};

}  // namespace quv::app
