/*
 * Prepares a batch of images concurrently and gives the results to the draft in the batch's order.
 * A ticket taken from the draft at the start marks the batch's place among other adds, and a
 * coroutine hands that ticket back once the last preparation ends.
 */
#include "app/composer/image_adds.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

#include "app/composer/composer_model.h"

namespace quv::app {
namespace {

using Preparing = QCoro::Task<std::optional<PreparedImage>>;

struct Started {
  Preparing task;
  std::string name;
};

// Parameters are held by value because the coroutine outlives the call that starts it. An image
// that fails is left out: of three items with the second failing, the first and third arrive. The
// ticket is finished even with no images, as later adds wait for it.
QCoro::Task<> finishAdd(std::weak_ptr<DraftAdds> adds, ComposerDraft* draft, std::uint64_t ticket,
                        std::vector<Started> started, ApplyImages apply) {
  std::vector<NamedImage> prepared;
  for (Started& item : started) {
    std::optional<PreparedImage> image = co_await std::move(item.task);
    if (image) prepared.push_back(NamedImage{std::move(*image), std::move(item.name)});
  }
  // The draft owns its adds: while they are there, so is the draft.
  const std::shared_ptr<DraftAdds> held = adds.lock();
  if (!held) co_return;
  held->finish(ticket, [draft, apply = std::move(apply), prepared = std::move(prepared)]() mutable {
    apply(*draft, std::move(prepared));
  });
}

}  // namespace

void addImagesInOrder(ComposerModel& model, ComposerDraft& draft, const std::vector<PastedImage>& items,
                      ApplyImages apply) {
  const std::uint64_t ticket = draft.adds->begin();
  std::vector<Started> started;
  started.reserve(items.size());
  for (const PastedImage& item : items) started.push_back(Started{model.prepare(item), shownName(item)});
  finishAdd(draft.adds, &draft, ticket, std::move(started), std::move(apply));
}

}  // namespace quv::app
