// Images attached to the composer's draft: the read rules of the selected session, the preparation of an
// image file and the attaching of pasted or dropped images.
#include <filesystem>

#include "app/model/app_model.h"
#include "app/model/pasted_image.h"
#include "app/model/rule_lists.h"
#include "app/model/runtime/main_thread.h"
#include "core/composer/image_attachments.h"
#include "engine/tools/image_prep.h"

namespace quv::app {

namespace {

// A path ending in a slash has no file name and is returned whole: "/a/b.png" gives "b.png",
// "/a/b/" stays "/a/b/".
std::string lastComponent(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

}  // namespace

// Adds the images in order and returns their marks, each followed by a space. An item that fails
// adds no mark and does not hold up the rest; if all fail, the result is empty.
std::string attachImages(const std::vector<PastedImage>& items, ImageAttachments& images,
                         const std::function<std::optional<PreparedImage>(const std::string& path)>& prepareFile,
                         const std::function<void(std::string)>& notice) {
  std::string marks;
  for (const PastedImage& item : items) {
    if (const auto* data = std::get_if<PastedImage::Data>(&item.kind)) {
      auto prepared = image_prep::prepare(data->bytes);
      if (!prepared) {
        notice(ImageAttachments::failed(data->name, prepared.error().message));
        continue;
      }
      marks += images.add(std::move(*prepared), data->name) + " ";
      continue;
    }
    const auto& file = std::get<PastedImage::File>(item.kind);
    // No notice here: prepareImage, the function passed in by attach, has already set one when it
    // returns nothing.
    if (auto prepared = prepareFile(file.path)) marks += images.add(std::move(*prepared), lastComponent(file.path)) + " ";
  }
  return marks;
}

// Judges a path by the selected session's own rules joined with those of its directory's settings.
// Without a selected session nothing is denied.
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

std::optional<PreparedImage> AppModel::prepareImage(const std::string& file) {
  const std::string name = lastComponent(file);
  std::error_code error;
  const auto real = std::filesystem::canonical(file, error);
  // Both the given path and the resolved one are judged, before the image is prepared: a link
  // pic.png to a denied file is refused too. If resolving fails, only the given path counts, and a
  // missing file is left to the preparation to report.
  if (readDenied(file) || (!error && real.string() != file && readDenied(real.string()))) {
    setNotice(std::string(ImageAttachments::deniedByRule) + ": " + name);
    return std::nullopt;
  }
  auto prepared = image_prep::prepareFile(file);
  if (!prepared) {
    setNotice(ImageAttachments::failed(name, prepared.error().message));
    return std::nullopt;
  }
  return std::move(*prepared);
}

std::string AppModel::attach(const std::vector<PastedImage>& items, ImageAttachments& images) {
  return attachImages(
      items, images, [this](const std::string& path) { return prepareImage(path); },
      [this](std::string text) { setNotice(std::move(text)); });
}

}  // namespace quv::app
