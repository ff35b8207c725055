// The bridge's request reader gives the same requests however the bytes are cut into receives, and every
// request it gives is well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/bridge_http.h"

namespace {

struct Read {
  std::vector<quv::bridge_http::Request> requests;
  // The sizes are compared first, so the index is valid in both lists.
  bool operator==(const Read& other) const {
    if (requests.size() != other.requests.size()) return false;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const auto& a = requests[i];
      const auto& b = other.requests[i];
      if (a.method != b.method || a.path != b.path || a.headers != b.headers || a.body != b.body) return false;
    }
    return true;
  }
};

// The step must be at least 1, since a step of 0 would look like the end of the input on the first
// receive.
Read readAll(std::string_view input, std::size_t step) {
  std::size_t at = 0;
  quv::bridge_http::Receive receive = [&](char* into, std::size_t size) -> ssize_t {
    // The smallest of what the reader asks for, the step and what is left. Once the input is used
    // up this is 0, which reads as a closed connection.
    const std::size_t n = std::min({size, step, input.size() - at});
    std::memcpy(into, input.data() + at, n);
    at += n;
    return static_cast<ssize_t>(n);
  };
  Read read;
  // Lives across the calls, so bytes received beyond one request are still there for the next.
  std::string buffer;
  while (auto request = quv::bridge_http::readRequest(buffer, receive)) read.requests.push_back(std::move(*request));
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Gives 1 to 32 bytes per receive: a first byte of 71 leaves 7, so the step is 8.
  const std::size_t step = 1 + data[0] % 32;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  // One more than the input's length never limits a receive, and it stays above 0 when the input
  // is empty.
  const Read whole = readAll(input, input.size() + 1);
  const Read pieces = readAll(input, step);
  if (!(whole == pieces)) std::abort();
  // Checking one list is enough, because the two were just found equal.
  for (const auto& request : whole.requests) {
    if (request.method.empty() || request.path.empty()) std::abort();
    if (request.method.find(' ') != std::string::npos || request.path.find(' ') != std::string::npos) std::abort();
    if (request.body.size() > quv::bridge_http::kMaxBodyBytes) std::abort();
    for (const auto& [name, value] : request.headers) {
      for (char c : name) {
        // Header names must come out in lower case; values are not checked.
        if (c >= 'A' && c <= 'Z') std::abort();
      }
      if (name.find(':') != std::string::npos) std::abort();
    }
  }
  return 0;
}
