// UpdateFiles: the SHA-256 of a downloaded release file, read in 1 MiB pieces without holding it in memory,
// and the digest a checksum list in the sha256sum tool's format gives for one file name.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/update/check/update_error.h"

namespace quv {

// A SHA-256 over bytes that arrive in pieces, through OpenSSL (so the processor's SHA instructions serve where
// it has them).
class StreamDigest {
 public:
  // Fails when OpenSSL cannot be loaded or set up.
  static std::expected<StreamDigest, UpdateError> start();
  StreamDigest(StreamDigest&&) noexcept;
  StreamDigest& operator=(StreamDigest&&) noexcept;
  ~StreamDigest();

  void update(const void* bytes, std::size_t size);
  // 64 lower-case hex digits of everything added.
  std::string finish();

 private:
  struct State;
  explicit StreamDigest(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

struct UpdateFiles {
  UpdateFiles() = delete;

  // The failure text of a file that cannot be opened, followed by the file's name.
  static constexpr std::string_view cannotRead = "파일을 읽을 수 없습니다: ";
  static constexpr std::size_t chunkBytes = 1 << 20;

  // 64 lower-case hex digits. Only a regular file is read: a FIFO, a device or a folder at the path fails at
  // once, like a file that cannot be opened; a failing read gives the system's text.
  static std::expected<std::string, UpdateError> sha256(const std::filesystem::path& file);
  // The lower-case digest listed for exactly `name` (case matters): lines split at every line break, the
  // first field a 64-digit hex digest, the name after one space or tab with an optional "*" mode mark. A
  // line that does not fit is skipped, so a later line for the same name can still match.
  static std::optional<std::string> digest(std::string_view sums, std::string_view name);
};

}  // namespace quv
