// The short preview under the composer of the prompts queued for a running session, and the one text that
// send-now sends in place of the queue.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv {

struct QueuePreview {
  static constexpr std::size_t maxShown = 3;
  // header = head + count + tail; more = moreHead + (count - 3) + moreTail.
  static constexpr std::string_view headerHead = "대기 중 ";
  static constexpr std::string_view headerTail = "개 (↑ 고치기 · Ctrl+↩ 바로 보내기)";
  static constexpr std::string_view continuation = " …";
  static constexpr std::string_view moreHead = "… +";
  static constexpr std::string_view moreTail = "개 더";

  std::string header;
  std::vector<std::string> lines;   // the first line of each of the first queued prompts
  std::optional<std::string> more;  // present when more prompts are queued than shown

  // Absent for an empty queue.
  static std::optional<QueuePreview> of(const std::vector<std::string>& queued);
  // The queued texts as they are and the trimmed draft (when not empty), joined by blank lines; absent when
  // there is nothing to send.
  static std::optional<std::string> merged(const std::vector<std::string>& queued, std::string_view draft);

  friend bool operator==(const QueuePreview&, const QueuePreview&) = default;
};

}  // namespace quv
