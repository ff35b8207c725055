#include "engine/workflow/contract/stale_binding_category.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv::workflow {
namespace {

TEST(StaleBindingCategory, DispositionAndWords) {
  using IssueCheck::StaleBindingCategory;
  struct Case {
    JV disposition;
    std::string binding;
    StaleBindingCategory category;
  };
  const std::vector<Case> cases = {
      {JV(), "evidence", {"", false, true}},
      {JV(7), "evidence", {"", false, true}},
      {JV("preserve"), "nothing named", {"", false, true}},
      {JV("Stale"), "nothing named", {"", false, true}},
      {JV("blocked"), "change authorization lapsed", {"authorization", true, true}},
      {JV("stale"), "F3 sign-off", {"authorization", true, true}},
      {JV("reauthorize"), "  Evidence — the old figures were wrong", {"evidence", true, true}},
      {JV("stale"), "contractual obligations", {"contract", true, true}},
      // The first category in table order wins, whatever comes first in the text.
      {JV("stale"), "verification of the contract", {"contract", true, true}},
      {JV("stale"), "database schema", {"", true, false}},
      {JV("stale"), "", {"", true, false}},
      // Full lower-casing: the capital I with a dot keeps its dot, so the word is no longer there.
      {JV("stale"), "EV\u0130DENCE", {"", true, false}},
      {JV("stale"), "CONTRACT TERMS", {"contract", true, true}},
      {JV("stale"), "\u001c\u2003Verification\u00a0", {"evidence", true, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IssueCheck::staleBindingCategory(c.disposition, c.binding), c.category) << c.binding;
  }
}

}  // namespace
}  // namespace quv::workflow
