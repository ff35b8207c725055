// AttachmentStrip: the draft's attached images above the composer's input, a horizontal row without scroll
// bars. Each tile, kept by its image's number, shows the 32×32 thumbnail (when the data decodes), the mark,
// "name · W×H" and a button that takes the image out.
#pragma once

#include <QtWidgets/QScrollArea>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/composer/image_attachments.h"

class QHBoxLayout;

namespace quv::app {

struct ViewEnv;

class AttachmentStrip final : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kThumb = 32;

  explicit AttachmentStrip(const ViewEnv& view, QWidget* parent = nullptr);

  // Called with an image's number when its remove button is clicked.
  std::function<void(std::int64_t)> remove;

  void setItems(const std::vector<ImageAttachments::Item>& items);
  // The tile of an image's number; nothing when it is not shown.
  QWidget* tile(std::int64_t number) const;

 private:
  QWidget* makeTile(const ImageAttachments::Item& item);

  const ViewEnv& view_;
  QWidget* content_;
  QHBoxLayout* row_;
  std::map<std::int64_t, QWidget*> tiles_;
};

}  // namespace quv::app
