// The block audit record read back for a resume, the contract revision rule and the contract without its
// lifecycle fields.
#include "engine/workflow/lifecycle/revision_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

using Codes = std::vector<std::string>;

JV json(std::string_view text) {
  auto value = JSONV::decode(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : JV();
}
JObject object(std::string_view text) { return *json(text).object(); }

constexpr std::string_view kBlock =
    R"({"schema_version":"1.0.0","record_type":"issue-lifecycle-transaction-audit","issue_id":"#7",)"
    R"("transaction":"block","prior_state":"review","new_state":"blocked","blocked_prior_state":"review",)"
    R"("actor":"agent::AB12","basis":"gitlab:issues:edited:block","timestamp":"2024-05-01T10:00:00Z",)"
    R"("effective_contract_revision":"r3","contract_fresh":true,"ownership_fresh":true,)"
    R"("authorization_fresh":true,"evidence_fresh":true})";

// The well-formed block record with one member replaced.
JV blockWith(std::string_view key, std::string_view valueJSON) {
  JObject record = object(kBlock);
  record.set(std::string(key), json(valueJSON));
  return JV(std::move(record));
}

TEST(BlockAuditRecord, NoObjectGivesOnlyTheMissingRecord) {
  for (std::string_view raw : {"null", R"("block")", "[]", "[{}]", "7"}) {
    const auto got = Lifecycle::blockAuditRecord(json(raw), 7, std::string("r3"));
    EXPECT_FALSE(got.record) << raw;
    EXPECT_EQ(got.violations, Codes{"missing_authoritative_lifecycle_audit_record"}) << raw;
  }
}

TEST(BlockAuditRecord, EmptyObjectOfIssueSevenGivesElevenCodesInOrder) {
  const auto got = Lifecycle::blockAuditRecord(json("{}"), 7, std::nullopt);
  ASSERT_TRUE(got.record);
  EXPECT_EQ(got.violations, (Codes{"unsupported_lifecycle_audit_schema_version", "invalid_lifecycle_audit_record_type",
                                   "lifecycle_audit_issue_mismatch", "resume_requires_authoritative_block_audit_record",
                                   "missing_blocked_contract_revision", "missing_issue_id", "missing_actor",
                                   "missing_basis", "missing_effective_contract_reference", "unknown_transaction:",
                                   "missing_timestamp"}));
  // A missing prior state reads as the empty string, never as null.
  EXPECT_EQ(got.record->priorState, JV(""));
  EXPECT_TRUE(got.record->newState.isNull());
}

TEST(BlockAuditRecord, WellFormedBlockRecord) {
  const auto got = Lifecycle::blockAuditRecord(json(kBlock), 7, std::string("r3"));
  ASSERT_TRUE(got.record);
  EXPECT_EQ(got.violations, Codes{});
  EXPECT_EQ(got.record->blockedPriorState, JV("review"));
  EXPECT_EQ(got.record->priorState, JV("review"));
  EXPECT_EQ(got.record->issueID, "#7");
  EXPECT_EQ(got.record->transaction, "block");
  EXPECT_EQ(got.record->effectiveContractRevision, "r3");
  EXPECT_TRUE(got.record->contractFresh);
}

TEST(BlockAuditRecord, FixedValuesMatchOnlyAsExactStrings) {
  struct Case {
    std::string_view key;
    std::string_view value;
    std::optional<std::string> revision;
    std::string_view code;
  };
  for (const Case& c : std::vector<Case>{
           {"schema_version", R"("1.1.0")", "r3", "unsupported_lifecycle_audit_schema_version"},
           {"schema_version", "1", "r3", "unsupported_lifecycle_audit_schema_version"},
           {"record_type", R"("Issue-lifecycle-transaction-audit")", "r3", "invalid_lifecycle_audit_record_type"},
           {"issue_id", "7", "r3", "lifecycle_audit_issue_mismatch"},
           {"issue_id", R"("7")", "r3", "lifecycle_audit_issue_mismatch"},
           {"issue_id", R"("#8")", "r3", "lifecycle_audit_issue_mismatch"},
           {"effective_contract_revision", R"("r2")", "r3", "lifecycle_audit_contract_revision_mismatch"},
           {"effective_contract_revision", R"("r3")", std::nullopt, "missing_blocked_contract_revision"},
       }) {
    const auto got = Lifecycle::blockAuditRecord(blockWith(c.key, c.value), 7, c.revision);
    ASSERT_FALSE(got.violations.empty()) << c.key << " " << c.value;
    EXPECT_EQ(got.violations.front(), c.code) << c.key << " " << c.value;
    EXPECT_TRUE(got.record) << c.key;
  }
  // Another transaction is refused, and the rules of that transaction are judged as well.
  const auto resume = Lifecycle::blockAuditRecord(blockWith("transaction", R"("resume")"), 7, std::string("r3"));
  ASSERT_FALSE(resume.violations.empty());
  EXPECT_EQ(resume.violations.front(), "resume_requires_authoritative_block_audit_record");
}

TEST(BlockAuditRecord, ConversionsOfTextFlagAndTruth) {
  JObject record = object(kBlock);
  record.set("contract_fresh", "true");
  record.set("ownership_fresh", JV::number("1"));
  record.set("ownership_inherited", JV::number("1"));
  record.set("child_pr_merged", "");
  record.set("actor", true);
  record.set("basis", JV::number("0"));
  record.set("prior_state", nullptr);
  const auto got = Lifecycle::blockAuditRecord(JV(record), 7, std::string("r3"));
  ASSERT_TRUE(got.record);
  EXPECT_FALSE(got.record->contractFresh);  // flag: only the JSON true
  EXPECT_FALSE(got.record->ownershipFresh);
  EXPECT_TRUE(got.record->ownershipInherited);  // truth
  EXPECT_FALSE(got.record->childPRMerged);
  EXPECT_EQ(got.record->actor, "True");  // text: repr of a true value
  EXPECT_EQ(got.record->basis, "");      // text: a false value is empty
  EXPECT_EQ(got.record->priorState, JV(""));
  // The prior state "" is no state, and a block record must leave the state it recorded.
  EXPECT_NE(std::ranges::find(got.violations, "unknown_state:"), got.violations.end());
  EXPECT_NE(std::ranges::find(got.violations, "missing_basis"), got.violations.end());
}

TEST(AuthorizeRevision, Table) {
  const std::string current =
      R"({"title":"Login","workflow":{"state":"ready","owner":"agent::AB12"},)"
      R"("contract_metadata":{"semantic_revision":"r1"}})";
  struct Case {
    std::string name;
    std::string candidate;
    bool hasCurrent;
    std::string currentRevision;
    Codes want;
  };
  const std::vector<Case> cases = {
      {"new revision names the one in force",
       R"({"title":"Other","contract_metadata":{"semantic_revision":"r2","predecessor_revision":"r1"}})", true,
       R"("r1")", {}},
      {"new revision names an older one",
       R"({"title":"Other","contract_metadata":{"semantic_revision":"r2","predecessor_revision":"r0"}})", true,
       R"("r1")", {"stale_contract"}},
      {"same revision, only the lifecycle fields changed",
       R"({"title":"Login","workflow":{"state":"blocked","owner":"agent::AB12","blocked_reason":"waiting"},)"
       R"("contract_metadata":{"semantic_revision":"r1"}})",
       true, R"("r1")", {}},
      {"same revision, keys in another order",
       R"({"contract_metadata":{"semantic_revision":"r1"},"workflow":{"owner":"agent::AB12"},"title":"Login"})", true,
       R"("r1")", {}},
      {"same revision, the owner changed",
       R"({"title":"Login","workflow":{"state":"ready","owner":"agent::CD34"},)"
       R"("contract_metadata":{"semantic_revision":"r1"}})",
       true, R"("r1")", {"same_revision_content_mutation_requires_semantic_revision_bump"}},
      {"same revision, a key added",
       R"({"title":"Login","extra":1,"workflow":{"state":"ready","owner":"agent::AB12"},)"
       R"("contract_metadata":{"semantic_revision":"r1"}})",
       true, R"("r1")", {"same_revision_content_mutation_requires_semantic_revision_bump"}},
      {"same revision, a key removed", R"({"workflow":{"owner":"agent::AB12"},"contract_metadata":{"semantic_revision":"r1"}})",
       true, R"("r1")", {"same_revision_content_mutation_requires_semantic_revision_bump"}},
      {"new issue with a revision", R"({"contract_metadata":{"semantic_revision":"r1"}})", false, "null", {}},
      {"new issue without a revision", R"({"title":"Login"})", false, "null",
       {"same_revision_content_mutation_requires_semantic_revision_bump"}},
      {"new issue naming a predecessor",
       R"({"contract_metadata":{"semantic_revision":"r1","predecessor_revision":"r0"}})", false, "null",
       {"stale_contract"}},
  };
  for (const Case& c : cases) {
    const std::optional<JObject> now = c.hasCurrent ? std::optional(object(current)) : std::nullopt;
    EXPECT_EQ(Lifecycle::authorizeRevision(object(c.candidate), now, json(c.currentRevision)), c.want) << c.name;
  }
  // 2 against 2.0 is the same revision: the content is compared (numbers by value), never the predecessor.
  const JObject inForce = object(R"({"contract_metadata":{"semantic_revision":2.0}})");
  EXPECT_EQ(Lifecycle::authorizeRevision(object(R"({"contract_metadata":{"semantic_revision":2}})"), inForce,
                                         json("2.0")),
            Codes{});
  EXPECT_EQ(Lifecycle::authorizeRevision(
                object(R"({"contract_metadata":{"semantic_revision":2,"predecessor_revision":"r9"}})"), inForce,
                json("2.0")),
            Codes{"same_revision_content_mutation_requires_semantic_revision_bump"});
}

TEST(WithoutLifecycle, KeyOrder) {
  const JObject got = Lifecycle::withoutLifecycle(
      object(R"({"workflow":{"state":"ready","owner":"agent::AB12","blocked_reason":"x"},"title":"Login"})"));
  EXPECT_EQ(JV(got), json(R"({"workflow":{"owner":"agent::AB12"},"title":"Login"})"));
  EXPECT_EQ(got.keys().toVector(), (std::vector<std::string>{"workflow", "title"}));

  const JObject given = object(R"({"title":"Login","workflow":"ready","n":1})");
  EXPECT_EQ(JV(Lifecycle::withoutLifecycle(given)), json(R"({"title":"Login","workflow":{},"n":1})"));
  EXPECT_EQ(JV(Lifecycle::withoutLifecycle(object(R"({"title":"Login","n":1})"))),
            json(R"({"title":"Login","n":1,"workflow":{}})"));
  EXPECT_EQ(JV(given), json(R"({"title":"Login","workflow":"ready","n":1})"));  // left unchanged
}

}  // namespace
}  // namespace quv::workflow
