/*
 * Shows the draft's images as a row of tiles that follows the list given to setItems. Tiles are
 * matched to images by number: a number that stays keeps its widget, one that goes has its tile
 * deleted, and a new one gets a tile from makeTile. The strip changes no image itself; a click on
 * a tile's button only reports the number through remove, and the tile goes when a later setItems
 * comes without it.
 */
#include "app/composer/attachment_strip.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <set>

#include "app/chat/chat_row_value.h"
#include "app/chat/thumbnails.h"
#include "app/composer/composer_texts.h"
#include "app/controls/scheme_bindings.h"
#include "app/platform/view_env.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The tile's rounded ground: the secondary colour at 8 %.
class Tile final : public QWidget {
 public:
  Tile(Appearance& appearance, QWidget* parent) : QWidget(parent), appearance_(appearance) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ground = appearance_.resolve(QuvColors::secondary);
    // Scales the colour's own alpha instead of replacing it, so a colour that is already
    // translucent gets fainter still.
    ground.setAlphaF(ground.alphaF() * 0.08f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
  }

 private:
  Appearance& appearance_;
};

// The picture filling a square, cropped at its centre, with rounded corners.
QPixmap thumbnail(const QImage& image, int side, qreal ratio) {
  // Works in device pixels to stay sharp on dense screens: side 32 at ratio 1.5 gives 48, so a
  // 200×100 image is scaled to 96×48 and cut from x = 24.
  const int pixels = qRound(side * ratio);
  const QImage filled = image.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  const QImage square =
      filled.copy((filled.width() - pixels) / 2, (filled.height() - pixels) / 2, pixels, pixels);
  QPixmap out(pixels, pixels);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QPainterPath corners;
  corners.addRoundedRect(QRectF(0, 0, pixels, pixels), 4 * ratio, 4 * ratio);
  painter.setClipPath(corners);
  painter.drawImage(0, 0, square);
  painter.end();
  // Set only after painting, since the crop, the corner radius and the drawing above all count in
  // device pixels.
  out.setDevicePixelRatio(ratio);
  return out;
}

}  // namespace

AttachmentStrip::AttachmentStrip(const ViewEnv& view, QWidget* parent)
    : QScrollArea(parent), view_(view), content_(new QWidget), row_(new QHBoxLayout(content_)) {
  setObjectName("attachmentStrip");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(8);
  // The stretch stays last and pushes the tiles to the left; setItems inserts from index 0, so in
  // front of it.
  row_->addStretch();
  content_->setAutoFillBackground(false);
  setWidget(content_);
  viewport()->setAutoFillBackground(false);
}

QWidget* AttachmentStrip::tile(std::int64_t number) const {
  const auto found = tiles_.find(number);
  return found == tiles_.end() ? nullptr : found->second;
}

QWidget* AttachmentStrip::makeTile(const ImageAttachments::Item& item) {
  auto* tile = new Tile(*view_.appearance, content_);
  tile->setObjectName(QStringLiteral("attachmentTile%1").arg(item.number));
  auto* layout = new QHBoxLayout(tile);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);
  // Data that does not decode leaves out the picture only; the tile still has its texts and its
  // remove button.
  if (const auto image = thumbnails::image(imageKey(item.image.data), item.image.data)) {
    auto* picture = new QLabel(tile);
    picture->setObjectName("attachmentThumbnail");
    picture->setFixedSize(kThumb, kThumb);
    picture->setPixmap(thumbnail(*image, kThumb, devicePixelRatioF()));
    layout->addWidget(picture, 0, Qt::AlignVCenter);
  }
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(0);
  auto* mark = new QLabel(qs(item.mark()), tile);
  mark->setObjectName("attachmentMark");
  mark->setFont(view_.fonts.fixed(TextStyle::caption));
  auto* size = new QLabel(qs(item.name + " · " + std::to_string(item.image.width) + "×" +
                             std::to_string(item.image.height)),
                          tile);
  size->setObjectName("attachmentSize");
  size->setFont(view_.fonts.font(TextStyle::caption2));
  followTextColour(size, *view_.appearance, QuvColors::secondary);
  texts->addWidget(mark);
  texts->addWidget(size);
  layout->addLayout(texts);
  auto* button = new QToolButton(tile);
  button->setObjectName("attachmentRemove");
  button->setAutoRaise(true);
  followIcon(button, view_, "xmark.circle.fill", QuvColors::secondary);
  button->setToolTip(QString::fromUtf8(composer_texts::removeImageTip.data(),
                                       static_cast<qsizetype>(composer_texts::removeImageTip.size())));
  // The number is captured by value, so the button needs nothing of the item once the tile is
  // made.
  connect(button, &QToolButton::clicked, this, [this, number = item.number] {
    if (auto take = remove) take(number);
  });
  layout->addWidget(button, 0, Qt::AlignVCenter);
  return tile;
}

void AttachmentStrip::setItems(const std::vector<ImageAttachments::Item>& items) {
  std::set<std::int64_t> shown;
  for (const auto& item : items) shown.insert(item.number);
  // Deleting a tile also takes it out of the row's layout. The iterator comes from erase, as the
  // erased one is no longer valid.
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    if (shown.contains(it->first)) {
      ++it;
      continue;
    }
    delete it->second;
    it = tiles_.erase(it);
  }
  int index = 0;
  for (const auto& item : items) {
    // A new number gets a null entry here, which the next line fills. An existing tile is not made
    // again, so its texts and picture stay those of the item it was first made from.
    QWidget*& tile = tiles_[item.number];
    if (tile == nullptr) tile = makeTile(item);
    // Taken out and put back at its place in the list, because the map is ordered by number: items
    // 3, 1 must show as 3, 1, not 1, 3.
    row_->removeWidget(tile);
    row_->insertWidget(index++, tile, 0, Qt::AlignVCenter);
  }
  // As high as the tallest tile, and 0 when no image is left.
  int height = 0;
  for (const auto& [number, tile] : tiles_) height = std::max(height, tile->sizeHint().height());
  setFixedHeight(height);
}

}  // namespace quv::app
