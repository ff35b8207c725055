#include "engine/agentcli/frame_reader.h"

#include <cstring>

#include "engine/base/decimal_integer.h"

namespace quv {

namespace {

constexpr std::string_view kSeparator = "\r\n\r\n";
// Consumed bytes are dropped from the front once there are at least this many and they outnumber the rest.
constexpr std::size_t kCompactAfter = 65'536;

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
  buffer_.append(chunk);
  while (true) {
    if (!bodyAt_) {
      const std::size_t from = start_ + searched_;
      const std::size_t left = buffer_.size() - from;
      const void* found = left >= kSeparator.size()
                              ? ::memmem(buffer_.data() + from, left, kSeparator.data(), kSeparator.size())
                              : nullptr;
      if (!found) {
        // A separator may begin in the last three bytes.
        const std::size_t all = buffer_.size() - start_;
        searched_ = all >= kSeparator.size() - 1 ? all - (kSeparator.size() - 1) : 0;
        break;
      }
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
      const auto length = FrameReader::length(std::string_view(buffer_).substr(start_, at - start_));
      searched_ = 0;
      if (!length) {
        start_ = at + kSeparator.size();
        continue;
      }
      bodyAt_ = at + kSeparator.size();
      bodyLength_ = static_cast<std::size_t>(*length);
    }
    if (buffer_.size() - *bodyAt_ < bodyLength_) break;
    bodies.emplace_back(buffer_, *bodyAt_, bodyLength_);
    start_ = *bodyAt_ + bodyLength_;
    bodyAt_.reset();
  }
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ >= kCompactAfter && start_ > buffer_.size() / 2) {
    buffer_.erase(0, start_);
    if (bodyAt_) *bodyAt_ -= start_;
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
