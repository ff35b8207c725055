// The local bus registry: the processes of one user on one machine find each other through registration files in a
// private run folder under the home folder, each naming the Unix socket its endpoint listens on and the token every
// request must carry. Stateless functions over the file system: callers pass the folders and the current time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/localbus/bus_records.h"

namespace quv::local_bus {

inline constexpr std::int64_t version = 1;
inline constexpr std::chrono::seconds renewInterval{20};
inline constexpr std::chrono::seconds expireInterval{90};
inline constexpr std::size_t socketPathMax = 100;  // bytes, inside the run folder
inline constexpr std::size_t lineMax = 4 * 1024 * 1024;
inline constexpr std::chrono::seconds connectionSeconds{3};
inline constexpr std::size_t seenMax = 4000;

// `home` joined with ".quv/run"; creates nothing.
std::string runDir(std::string_view home);
std::string newEndpointId();  // 32 lower-case hex digits
std::string newToken();       // 64 lower-case hex digits
std::string randomHex(std::size_t bytes);

// "2026-01-02T03:04:05Z": whole seconds in UTC.
std::string stamp(WallTime time);
// The stamp form with "Z" or a "+hh:mm" offset and no fraction; anything else gives nothing.
std::optional<WallTime> parseStamp(std::string_view text);

// Creates the folder and its missing parents (mode 0700), checks that it belongs to this process's real user (following
// a symbolic link) and takes group and other permissions away.
std::expected<void, LocalBusError> ensurePrivateDir(const std::string& path);
// The socket path of an endpoint: "<first 16 digits>.sock" in the run folder, or in "<tmp>/quv-<uid>" when that path
// would be longer than socketPathMax bytes.
std::expected<std::string, LocalBusError> addressFor(std::string_view endpoint, const std::string& run,
                                                     const std::string& tmp);
// Writes the file `name` in `folder` through a new temporary ".<stem>.<8 hex>.tmp" there and a rename. A failure
// names the temporary path (with the system's error when it cannot be made, with "write failed" when writing fails) or
// the final path (the rename); no temporary file is left and an older file is unchanged.
std::expected<void, LocalBusError> replaceFile(const std::string& folder, std::string_view name, std::string_view stem,
                                               std::string_view text,
                                               files::WriteSync sync = files::WriteSync::durable);
// Writes "<endpoint>.json" in the run folder through a temporary ".<endpoint>.<8 hex>.tmp" and a rename; after a
// failure no temporary file is left and an older registration is unchanged. The write does not wait for the disk: a
// registration is rewritten at every renewal and is stale once its process has gone, so a crash has nothing to keep.
std::expected<void, LocalBusError> writeRegistration(const std::string& run, const BusRegistration& registration);
// The fresh registrations in file-name order. A registration older than expireInterval is deleted, and its socket with
// it when nothing listens there any more (a connection is refused).
std::vector<BusRegistration> readRegistrations(const std::string& run, WallTime now);
void removeRegistration(const std::string& run, std::string_view endpoint);

}  // namespace quv::local_bus
