// Images added to a draft by paste, drop or the file picker: prepared through the composer's model off the
// GUI thread, then handed to the draft in the order they were added, however their preparations finish.
#pragma once

#include <functional>
#include <vector>

#include "app/model/sessions/pasted_image.h"
#include "core/composer/composer_draft.h"

namespace quv::app {

class ComposerModel;

// What an add does to the draft with the images that were prepared (possibly none), in order.
using ApplyImages = std::function<void(ComposerDraft& draft, std::vector<NamedImage> prepared)>;

// Starts preparing the items now (the model is used only during this call) and applies `apply` once they and
// every earlier add of the draft are done; nothing is applied once the draft is gone. Without items `apply`
// still waits its turn.
void addImagesInOrder(ComposerModel& model, ComposerDraft& draft, const std::vector<PastedImage>& items,
                      ApplyImages apply);

}  // namespace quv::app
