// FolderTrust: the folders the user trusted (trusted_folders.json in the app's data folder), whether a folder
// lies in one of them, what a folder's own .quv/ settings would run, and the text of the trust prompt. A
// project's own files (instruction files, hooks, agents, servers) run with the user's rights only in a
// trusted folder: check() gives the gate the engine's seams take.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/files.h"
#include "engine/json/json_value.h"
#include "engine/policy/trust/trust_check.h"

namespace quv {

class FolderTrust {
 public:
  static constexpr std::string_view fileName = "trusted_folders.json";
  static constexpr std::array<std::string_view, 3> localPermissionKeys{"permissions", "permissionMode",
                                                                       "bypassPermissionsAccepted"};
  // The prompt the app shows before it opens an untrusted folder, and the notice of a failed save.
  static constexpr std::string_view promptTitle = "이 폴더를 신뢰합니까?";
  static constexpr std::string_view trustButton = "신뢰하고 열기";
  static constexpr std::string_view cancelButton = "취소";
  static constexpr std::string_view saveFailed = "신뢰한 폴더를 저장하지 못했습니다: ";

  // `root` is the app's data folder, `home` the user's home folder.
  FolderTrust(const std::filesystem::path& root, std::string home);
  const std::filesystem::path& path() const { return path_; }
  const std::string& home() const { return home_; }

  // Absolute (relative paths against the working folder), "." and ".." removed, then links resolved in the
  // longest part that exists, with the rest kept as written.
  static std::string clean(std::string_view path);
  // The folder whose trust is asked for: the nearest enclosing folder holding .git, else the folder.
  static std::string root(std::string_view picked);

  // The home folder and "/" may be trusted for one session but are never recorded.
  bool isSessionOnly(std::string_view path) const;
  // The stored paths as stored; empty when the file is missing or cannot be read or decoded.
  std::vector<std::string> list() const;
  // The folder (cleaned) is a stored folder or lies inside one.
  bool isTrusted(std::string_view path) const;
  // The gate for the engine: trusts exactly what isTrusted trusts, read afresh on every call.
  TrustCheck check() const;

  // Adds the cleaned folder unless it is session-only or already stored.
  std::expected<void, files::FileError> remember(std::string_view path) const;
  // Drops the entry written exactly so; writes only when one was dropped.
  std::expected<void, files::FileError> remove(std::string_view path) const;
  std::expected<void, files::FileError> removeAll() const;

  // What the folder's own .quv/ settings would run, each note once, in a fixed order.
  static std::vector<std::string> notes(std::string_view folder);
  // The informative text of the trust prompt.
  static std::string message(std::string_view root, const std::vector<std::string>& notes);
  // A model, provider, key or server setting anywhere in the object, leaving its top-level permission keys
  // aside.
  static bool hasModelServerKeys(const JSONValue& object);

 private:
  std::vector<std::string> read() const;
  std::expected<void, files::FileError> write(const std::vector<std::string>& list) const;

  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::string home_;
};

}  // namespace quv
