// The transport of the local bus: Unix stream sockets carrying one request line and one answer line per connection.
// Every descriptor is non-blocking and close-on-exec; sends never raise SIGPIPE. Every wait ends at the caller's
// deadline. No function closes a descriptor it is given.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/localbus/bus_records.h"

namespace quv::local_bus_socket {

// The longest socket path: the address structure holds 104 bytes with the closing zero on every platform of the bus.
inline constexpr std::size_t pathMax = 103;
inline constexpr std::size_t chunk = 65536;  // bytes per read or send

// The outcome of reading one line.
struct Line {
  enum class Kind {
    line,      // `text` holds the line without its line feed, invalid UTF-8 replaced
               // by U+FFFD
    tooLong,   // more than `max` bytes came before a line feed
    timedOut,  // the deadline passed, or waiting failed
    closed,    // the peer closed before a line feed, or reading failed
  };
  Kind kind = Kind::closed;
  std::string text;
  int error = 0;  // the error number of the last failed call, 0 when none failed
};

// Deletes a file left at `path`, binds, sets mode 0600 and listens with a backlog of 64.
std::expected<files::UniqueFd, LocalBusError> listenUnix(const std::string& path);
// Connects without blocking past `deadline`: a full backlog is retried after short pauses until then, and a connection
// still pending then fails with "connect <path>: Connection timed out".
std::expected<files::UniqueFd, LocalBusError> connectUnix(const std::string& path, MonoTime deadline);
// True when every byte was sent before the deadline. On false, errno holds the error of the last failed call (0 when
// the deadline alone ended it).
bool writeAll(int fd, std::string_view bytes, MonoTime deadline);
// Reads up to the first line feed; bytes after it are discarded.
Line readLine(int fd, MonoTime deadline, std::size_t max);
// Reads and discards until the peer closes, a call fails or the deadline passes.
void drain(int fd, MonoTime deadline);

// One non-blocking connection attempt: true only when the connection is refused, that is a socket file (or another
// file) lies at `path` but nothing listens on it.
bool refusesConnections(const std::string& path);

}  // namespace quv::local_bus_socket
