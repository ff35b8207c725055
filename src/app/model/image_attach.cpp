// What the shown session may attach: the Read deny test of its rules and the preparation of an image file.
#include <filesystem>
#include <system_error>

#include "app/model/app_model.h"
#include "app/model/rule_lists.h"
#include "app/model/runtime/on_worker.h"
#include "core/composer/image_attachments.h"
#include "engine/tools/image_prep.h"

namespace quv::app {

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
  const std::string name = std::filesystem::path(file).filename().string();
  bool denied = readDenied(file);
  if (!denied) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(file, error);
    denied = !error && resolved != std::filesystem::path(file) && readDenied(resolved.string());
  }
  if (denied) {
    setNotice(std::string(ImageAttachments::deniedByRule) + ": " + name);
    co_return std::nullopt;
  }
  QPointer self(this);
  // Decoding and scaling a large image takes a while: off the GUI thread.
  auto prepare = [file](std::stop_token) { return image_prep::prepareFile(file); };
  auto prepared = co_await onWorker(*env_.workers, this, std::move(prepare));
  if (!self || !prepared) co_return std::nullopt;
  if (!*prepared) {
    setNotice(ImageAttachments::failed(name, prepared->error().describe()));
    co_return std::nullopt;
  }
  co_return std::move(**prepared);
}

}  // namespace quv::app
