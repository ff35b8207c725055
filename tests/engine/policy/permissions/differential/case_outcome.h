// One generated case with what bash did and what the gate answered, and the table of outcomes by family.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "command_generator.h"
#include "gate_answers.h"
#include "sandbox_case.h"

namespace quv::differential {

struct CaseOutcome {
  GeneratedCase generated;
  Observation seen;
  GateAnswers answers;

  // Bash removed the file and deny Bash(rm:*) did not deny it, or pushed and ask Bash(git push:*) let it pass.
  bool failed() const;
  // Whether bash did what the case was composed to do.
  bool live() const;
  // The command, its seed, what bash did, the gate's answers in each mode, how to run it again alone.
  std::string describe(const std::string& replay) const;
};

// The outcomes by the family each case was built around, keeping the failed cases of lowest seeds of each
// family as examples.
class FamilyTable {
 public:
  void add(CaseOutcome outcome);
  std::string text() const;
  std::size_t cases() const;
  std::size_t failures() const;
  std::size_t unstarted() const { return unstarted_; }
  // The families whose cases mostly did nothing in bash, with how many did something.
  std::string inert() const;
  std::vector<const CaseOutcome*> examples() const;

 private:
  struct Row {
    std::size_t cases = 0;
    std::size_t live = 0;
    std::size_t failures = 0;
    std::size_t alone = 0;          // cases holding no other probed family
    std::size_t aloneFailures = 0;
    long milliseconds = 0;
    std::map<std::uint64_t, CaseOutcome> examples;  // by seed
  };
  std::map<std::string, Row> rows_;
  std::size_t unstarted_ = 0;
};

std::string rowName(const GeneratedCase& generated);

}  // namespace quv::differential
