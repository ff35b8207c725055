#include "engine/agentcli/frame_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/base/decimal_integer.h"

namespace quv {

namespace {

constexpr std::string_view kSeparator = "\r\n\r\n";
// Consumed bytes are dropped from the front once there are at least this many and they outnumber the rest.
constexpr std::size_t kCompactAfter = 65'536;
// A body still arriving gets room for its whole announced length up to this much at once.
constexpr std::size_t kReserveAtMost = std::size_t{64} << 20;

std::string_view trimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Header names compare in ASCII lower case: no other letter lower-cases into "content-length".
bool isContentLength(std::string_view name) {
  constexpr std::string_view wanted = "content-length";
  if (name.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != wanted[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> FrameReader::length(std::string_view header) {
  std::int64_t length = -1;
  while (!header.empty()) {
    const auto end = header.find("\r\n");
    std::string_view line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 2);
    // The name is the first stretch without colons that a colon ends; the value all after that colon.
    const auto nameAt = line.find_first_not_of(':');
    if (nameAt == std::string_view::npos) continue;
    const auto colon = line.find(':', nameAt);
    if (colon == std::string_view::npos || colon + 1 == line.size()) continue;
    if (!isContentLength(trimBlanks(line.substr(nameAt, colon - nameAt)))) continue;
    const std::string_view value = trimBlanks(line.substr(colon + 1));
    length = value.empty() ? -1 : decimalInteger(value).value_or(-1);
  }
  if (length < 1) return std::nullopt;
  return length;
}

std::vector<std::string> FrameReader::feed(std::string_view chunk) {
  std::vector<std::string> bodies;
  if (inBody_) {
    const std::size_t take = std::min(chunk.size(), bodyLength_ - body_.size());
    body_.append(chunk.substr(0, take));
    chunk.remove_prefix(take);
    if (body_.size() < bodyLength_) return bodies;
    bodies.push_back(std::move(body_));
    body_ = std::string();
    inBody_ = false;
  }
  // With nothing kept from before, the chunk is read where it lies and only its unread tail is kept.
  const bool direct = buffer_.empty();
  if (!direct) buffer_.append(chunk);
  const std::string_view data = direct ? chunk : std::string_view(buffer_);
  while (true) {
    const std::size_t from = start_ + searched_;
    const std::size_t left = data.size() - from;
    const void* found =
        left >= kSeparator.size() ? ::memmem(data.data() + from, left, kSeparator.data(), kSeparator.size()) : nullptr;
    if (!found) {
      // A separator may begin in the last three bytes.
      const std::size_t all = data.size() - start_;
      searched_ = all >= kSeparator.size() - 1 ? all - (kSeparator.size() - 1) : 0;
      break;
    }
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - data.data());
    const auto length = FrameReader::length(data.substr(start_, at - start_));
    searched_ = 0;
    const std::size_t bodyAt = at + kSeparator.size();
    if (!length) {
      start_ = bodyAt;
      continue;
    }
    const auto size = static_cast<std::size_t>(*length);
    if (data.size() - bodyAt >= size) {
      bodies.emplace_back(data.substr(bodyAt, size));
      start_ = bodyAt + size;
      continue;
    }
    inBody_ = true;
    header_ = bodyAt - start_;
    bodyLength_ = size;
    body_.reserve(std::min(size, kReserveAtMost));
    body_.assign(data.substr(bodyAt));
    start_ = data.size();
    break;
  }
  if (start_ == data.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (direct) {
    buffer_.assign(data.substr(start_));
    start_ = 0;
  } else if (start_ >= kCompactAfter && start_ > buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return bodies;
}

std::string FrameReader::frame(const JSONValue& message) {
  const std::string body = message.jsonString();
  std::string out = "Content-Length: " + std::to_string(body.size());
  out += kSeparator;
  out += body;
  return out;
}

}  // namespace quv
