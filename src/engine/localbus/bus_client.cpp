/*
 * Carries out one exchange with an endpoint: connect, write the line, read one line back, parse it
 * as JSON. The deadline is fixed once at entry and handed to each socket step, so a slow connect
 * leaves less time for the answer. Each failed step ends the request with a BusClientError whose
 * kind tells which stage gave up.
 */
#include "engine/localbus/bus_client.h"

#include <cerrno>

#include "engine/base/files.h"
#include "engine/localbus/bus_socket.h"
#include "engine/localbus/local_bus.h"

namespace quv {

std::string BusClientError::describe() const {
  switch (kind) {
    case Kind::connect:
      return "connect(" + text + ")";
    case Kind::noAnswer:
      return "noAnswer(" + text + ")";
    case Kind::unreadable:
      return "unreadable";
  }
  // Reached only by a kind outside the enumerators.
  return text;
}

namespace bus_client {

std::expected<JSONValue, BusClientError> request(const std::string& address, std::string_view line, Duration timeout) {
  const MonoTime deadline = std::chrono::steady_clock::now() + timeout;
  auto fd = local_bus_socket::connectUnix(address, deadline);
  if (!fd) return std::unexpected(BusClientError{BusClientError::Kind::connect, fd.error().describe()});

  std::string framed(line);
  framed.push_back('\n');
  if (!local_bus_socket::writeAll(fd->get(), framed, deadline)) {
    return std::unexpected(BusClientError{BusClientError::Kind::noAnswer, "write: " + files::errorText(errno)});
  }
  // The answer is held to the same lineMax that the endpoint applies to requests.
  const local_bus_socket::Line answer = local_bus_socket::readLine(fd->get(), deadline, local_bus::lineMax);
  switch (answer.kind) {
    case local_bus_socket::Line::Kind::tooLong:
      return std::unexpected(BusClientError{BusClientError::Kind::noAnswer, "too long"});
    case local_bus_socket::Line::Kind::timedOut:
      return std::unexpected(BusClientError{BusClientError::Kind::noAnswer, "timeout"});
    case local_bus_socket::Line::Kind::closed:
      return std::unexpected(
          BusClientError{BusClientError::Kind::noAnswer, "closed: " + files::errorText(answer.error)});
    case local_bus_socket::Line::Kind::line:
      break;
  }
  auto value = JSONValue::parse(answer.text);
  // The text stays empty because describe() prints nothing but the kind here.
  if (!value) return std::unexpected(BusClientError{BusClientError::Kind::unreadable, {}});
  return std::move(*value);
}

}  // namespace bus_client
}  // namespace quv
