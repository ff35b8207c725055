// StatusLine: the parts of the chat's status bar, and the short number forms that the status and context
// reports, goal rows and sub-agent rows share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quv {

struct StatusLine {
  struct Part {
    std::string text;
    std::string help;  // the tooltip
    friend bool operator==(const Part&, const Part&) = default;
  };
  std::vector<Part> parts;

  // A token count in short form: the digits below 1,000, else one decimal (a trailing ".0" dropped; whole
  // from 100 on) with "K", "M" or "B"; a negative count with a leading "-" (1,234 gives 1.2K, 999,999 1M).
  static std::string compact(std::int64_t n);

  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

}  // namespace quv
