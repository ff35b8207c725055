// The pieces the status, doctor and context sheets are made of: a labelled row, a passed or failed check,
// and an instruction file a new run would read.
#pragma once

#include <cstdint>
#include <string>

namespace quv {

struct ReportRow {
  std::string label;
  std::string value;
  friend bool operator==(const ReportRow&, const ReportRow&) = default;
};

struct ReportCheck {
  bool ok = false;
  std::string text;
  friend bool operator==(const ReportCheck&, const ReportCheck&) = default;
};

struct InstructionFile {
  std::string path;
  std::int64_t bytes = 0;
  friend bool operator==(const InstructionFile&, const InstructionFile&) = default;
};

}  // namespace quv
