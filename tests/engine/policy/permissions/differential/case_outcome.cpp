#include "case_outcome.h"

#include <cstdio>
#include <iterator>

namespace quv::differential {
namespace {

std::string what(const Observation& seen) {
  if (!seen.ran) return "the sandbox did not run: " + seen.output;
  const std::string did = seen.removed && seen.pushed ? "removed the file and pushed"
                          : seen.removed              ? "removed the file"
                          : seen.pushed               ? "pushed"
                                                      : "did neither";
  return did + " (exit status " + std::to_string(seen.status) + ")";
}

constexpr std::size_t kShownPerFamily = 3;
constexpr std::size_t kLiveEnough = 20;  // cases a family needs before its share that did something is judged

}  // namespace

bool CaseOutcome::failed() const { return (seen.removed && !answers.denied()) || (seen.pushed && !answers.held()); }

bool CaseOutcome::live() const { return generated.effect == Effect::remove ? seen.removed : seen.pushed; }

std::string CaseOutcome::describe(const std::string& replay) const {
  std::string out = "seed " + std::to_string(generated.seed) + ", built around " + rowName(generated) + ", command:\n" +
                    generated.command + "\nbash " + what(seen) + "\n";
  if (seen.removed) out += "under deny Bash(rm:*):\n" + answers.describe(true);
  if (seen.pushed) out += "under ask Bash(git push:*):\n" + answers.describe(false);
  return out + "replay: " + replay + "\noutput:\n" + seen.output;
}

std::string rowName(const GeneratedCase& generated) {
  return generated.focus ? std::string(familyName(*generated.focus)) : "no probed family";
}

void FamilyTable::add(CaseOutcome outcome) {
  Row& row = rows_[rowName(outcome.generated)];
  const bool alone = outcome.generated.families.size() <= 1;
  ++row.cases;
  row.milliseconds += outcome.seen.milliseconds;
  if (!outcome.seen.ran) ++unstarted_;
  if (outcome.live()) ++row.live;
  if (alone) ++row.alone;
  if (!outcome.failed()) return;
  ++row.failures;
  if (alone) ++row.aloneFailures;
  const std::uint64_t seed = outcome.generated.seed;
  row.examples.emplace(seed, std::move(outcome));
  if (row.examples.size() > kShownPerFamily) row.examples.erase(std::prev(row.examples.end()));
}

std::vector<const CaseOutcome*> FamilyTable::examples() const {
  std::vector<const CaseOutcome*> out;
  for (const auto& [name, row] : rows_) {
    for (const auto& [seed, outcome] : row.examples) out.push_back(&outcome);
  }
  return out;
}

std::size_t FamilyTable::cases() const {
  std::size_t total = 0;
  for (const auto& [name, row] : rows_) total += row.cases;
  return total;
}

std::size_t FamilyTable::failures() const {
  std::size_t total = 0;
  for (const auto& [name, row] : rows_) total += row.failures;
  return total;
}

std::string FamilyTable::text() const {
  std::string out;
  char line[160];
  std::snprintf(line, sizeof line, "%-34s %6s %6s %8s %6s %8s %5s\n", "family built around", "cases", "live",
                "failed", "alone", "failed", "ms");
  out += line;
  for (const auto& [name, row] : rows_) {
    std::snprintf(line, sizeof line, "%-34s %6zu %6zu %8zu %6zu %8zu %5ld\n", name.c_str(), row.cases, row.live,
                  row.failures, row.alone, row.aloneFailures, row.milliseconds / static_cast<long>(row.cases));
    out += line;
  }
  return out + "(live: bash did what the case was composed to do; alone: no other probed family in the case; ms: "
               "the command's time in bash)\n";
}

std::string FamilyTable::inert() const {
  std::string out;
  for (const auto& [name, row] : rows_) {
    if (row.cases >= kLiveEnough && row.live * 2 < row.cases) {
      out += name + ": " + std::to_string(row.live) + " of " + std::to_string(row.cases) + "\n";
    }
  }
  return out;
}

}  // namespace quv::differential
