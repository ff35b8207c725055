// RemoteHostInfo: where the local remote host listens and the token of its proofs, read from the
// "host.json" it writes in its folder, trusted only when that file and folder are private to this user.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quv {

struct RemoteHostInfo {
  int port = 0;
  std::string token;
  std::int64_t pid = 0;  // 0 when the file gives none

  // Why a host file is not used, in the order of the checks.
  enum class Problem { missing, notRegular, notPrivate, notMine, folderNotPrivate, unreadable };

  static constexpr std::size_t maxFileBytes = 64 * 1024;

  // home + "/.quv/remote".
  static std::string defaultDir(std::string_view home);
  // Reads and checks dir + "/host.json". The file is opened without following a link and checked again
  // once open, so a file put in its place after the checks is not read.
  static std::expected<RemoteHostInfo, Problem> read(std::string_view dir);

  friend bool operator==(const RemoteHostInfo&, const RemoteHostInfo&) = default;
};

}  // namespace quv
