// Images attached to the composer's draft: the read rules of the selected session, the preparation of an
// image file and the attaching of pasted or dropped images.
#include <filesystem>

#include "app/model/app_model.h"
#include "app/model/pasted_image.h"
#include "engine/policy/permissions/permission_gate.h"
#include "engine/tools/image_prep.h"

namespace quv::app {

namespace {

std::string lastComponent(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

}  // namespace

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
    if (auto prepared = prepareFile(file.path)) marks += images.add(std::move(*prepared), lastComponent(file.path)) + " ";
  }
  return marks;
}

bool AppModel::readDenied(const std::string& path) {
  const auto meta = selectedMeta();
  if (!meta) return false;
  PermissionRules rules = settings(meta->cwd)->permissionRules();
  if (const auto own = s_.sessionRules->find(meta->id); own != s_.sessionRules->end()) {
    rules.allow.insert(rules.allow.end(), own->second.allow.begin(), own->second.allow.end());
    rules.ask.insert(rules.ask.end(), own->second.ask.begin(), own->second.ask.end());
    rules.deny.insert(rules.deny.end(), own->second.deny.begin(), own->second.deny.end());
  }
  const auto gate = PermissionGate::make(PermissionMode::defaultMode, rules, {}, meta->cwd, env_.home);
  return gate && gate->readDenied(path);
}

std::optional<PreparedImage> AppModel::prepareImage(const std::string& file) {
  const std::string name = lastComponent(file);
  std::error_code error;
  const auto real = std::filesystem::canonical(file, error);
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
