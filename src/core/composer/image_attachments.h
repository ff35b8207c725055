// Images attached to a draft, each standing in the composer text as its mark "[Image #3]", and the texts
// around them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/prepared_image.h"

namespace quv {

class ImageAttachments {
 public:
  struct Item {
    std::int64_t number = 0;  // also the item's identity
    std::string name;         // shown for the attachment, e.g. the file name
    PreparedImage image;
    std::string mark() const { return ImageAttachments::mark(number); }
    friend bool operator==(const Item&, const Item&) = default;
  };

  static constexpr std::string_view refusedByModel =
      "이 모델은 이미지를 받지 않습니다. 이미지를 받는 모델을 고르거나 이미지 없이 보내세요.";
  static constexpr std::string_view notWhileRunning =
      "이미지가 붙은 메시지는 대기열에 넣지 않습니다. 실행이 끝난 뒤 보내세요.";
  static constexpr std::string_view deniedByRule = "Read 거절 규칙에 맞는 파일이라 붙이지 않았습니다";

  static std::string mark(std::int64_t number);
  // "이미지를 붙이지 못했습니다(" + name + "): " + reason.
  static std::string failed(std::string_view name, std::string_view reason);
  // The image file a pasted text names: one line, quotes and "file://" removed, "\ " read as a blank,
  // beginning with "/" or "~" ("~" expanded to `home`), with an image extension. The file is not looked at.
  static std::optional<std::string> pastedPath(std::string_view pasted, std::string_view home);
  static std::optional<std::string> pastedPath(std::string_view pasted);  // in the user's home folder
  // The transcript's row for an image of a format ("png"): one a tool showed to the model, or one the user
  // attached.
  static std::string line(std::string_view format, bool fromTool);

  // Adds the image under the next number and returns its mark for the composer to insert.
  std::string add(PreparedImage image, std::string name);
  // The images whose marks occur in the text, once each, in the order they were added.
  std::vector<PreparedImage> used(std::string_view text) const;
  // Removes the item and its marks from the text: first every mark followed by a blank, then every bare
  // mark. Numbers are never given again within the draft.
  std::string remove(std::int64_t number, std::string_view from);
  void clear();

  const std::vector<Item>& items() const { return items_; }
  std::int64_t next() const { return next_; }
  bool isEmpty() const { return items_.empty(); }
  friend bool operator==(const ImageAttachments&, const ImageAttachments&) = default;

 private:
  std::vector<Item> items_;
  std::int64_t next_ = 1;
};

}  // namespace quv
