// The draft text and its attached images: the chat column's state, lent to the composer (and to the column's
// own drop handler), so both survive while the composer is rebuilt.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/composer/draft_adds.h"
#include "core/composer/image_attachments.h"

namespace quv {

struct ComposerDraft {
  std::string text;
  ImageAttachments images;
  // Set by the composer while it shows the draft; whoever else changes the draft calls it afterwards.
  std::function<void()> edited;
  // Images still being prepared for the draft, applied in the order they were added. Whoever finishes one
  // holds it weakly: once the draft is gone, nothing is applied.
  std::shared_ptr<DraftAdds> adds = std::make_shared<DraftAdds>();
};

}  // namespace quv
