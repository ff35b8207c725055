// Images attached to the composer's draft: the read rules of the selected session and the preparation of an
// image file or pasted image bytes, decoded on a worker.
#include <filesystem>

#include "app/model/app_model.h"
#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/sessions/pasted_image.h"
#include "app/model/sessions/rule_lists.h"
#include "core/composer/image_attachments.h"
#include "engine/tools/image_prep.h"

namespace quv::app {

namespace {

std::string lastComponent(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

// The image `decode` gives, run on a worker; a failure is the notice, naming the image by `name`. Without
// `decode` (refused already), nothing.
QCoro::Task<std::optional<PreparedImage>> decodedOnWorker(AppModel& model, std::function<image_prep::Result()> decode,
                                                          std::string name) {
  if (!decode) co_return std::nullopt;
  QPointer self(&model);
  auto work = [decode = std::move(decode)](std::stop_token) { return decode(); };
  std::optional<image_prep::Result> prepared = co_await onWorker(*model.env().workers, &model, std::move(work));
  if (!self || !prepared) co_return std::nullopt;
  if (!*prepared) {
    model.setNotice(ImageAttachments::failed(name, prepared->error().message));
    co_return std::nullopt;
  }
  co_return std::move(**prepared);
}

}  // namespace

std::string shownName(const PastedImage& item) {
  if (const auto* data = std::get_if<PastedImage::Data>(&item.kind)) return data->name;
  return lastComponent(std::get<PastedImage::File>(item.kind).path);
}

std::string addImages(std::vector<NamedImage> prepared, ImageAttachments& images) {
  std::string marks;
  for (NamedImage& item : prepared) marks += images.add(std::move(item.image), item.name) + " ";
  return marks;
}

bool AppModel::readDenied(const std::string& path) {
  QUV_REQUIRE_MAIN_THREAD();
  const auto meta = selectedMeta();
  if (!meta) return false;
  const auto own = s_.sessionRules->find(meta->id);
  const PermissionRules rules = joinedRules(settings(meta->cwd)->permissionRules(),
                                            own != s_.sessionRules->end() ? own->second : PermissionRules{});
  const auto denied = instructionDenied(meta->cwd, rules);
  return denied && (*denied)(path);
}

QCoro::Task<std::optional<PreparedImage>> AppModel::prepareImage(std::string file) {
  QUV_REQUIRE_MAIN_THREAD();
  std::string name = lastComponent(file);
  // The rules are read here, where the shown session is; only the decoding leaves the GUI thread.
  std::error_code error;
  const auto real = std::filesystem::canonical(file, error);
  if (readDenied(file) || (!error && real.string() != file && readDenied(real.string()))) {
    setNotice(std::string(ImageAttachments::deniedByRule) + ": " + name);
    return decodedOnWorker(*this, nullptr, std::move(name));
  }
  return decodedOnWorker(*this, [file = std::move(file)] { return image_prep::prepareFile(file); }, std::move(name));
}

QCoro::Task<std::optional<PreparedImage>> AppModel::preparePasted(std::string bytes, std::string name) {
  QUV_REQUIRE_MAIN_THREAD();
  return decodedOnWorker(*this, [bytes = std::move(bytes)] { return image_prep::prepare(bytes); }, std::move(name));
}

}  // namespace quv::app
