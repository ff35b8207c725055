// The two ways a stage of the contract check ends a run early, returned as plain values: Stop when the
// contract (or the taxonomy it is judged by) is wrong, a failed result; BlockedData when the project's rules
// are too incomplete to decide, a blocked result. Either becomes the run's one finding.
#pragma once

#include <string>
#include <variant>

namespace quv::workflow {

struct Stop {
  std::string code;  // the finding code
  std::string hint;  // the finding's detail; often empty
  friend bool operator==(const Stop&, const Stop&) = default;
};

struct BlockedData {
  std::string code;
  std::string detail;
  friend bool operator==(const BlockedData&, const BlockedData&) = default;
};

using StageFailure = std::variant<Stop, BlockedData>;

}  // namespace quv::workflow
