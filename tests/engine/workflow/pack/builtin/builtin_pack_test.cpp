// The one place that proves the shipped workflow pack: the program opens it as its built-in pack, every
// revision seals, and the files every workflow reader takes from it are there and fit their readers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "engine/base/sha256.h"
#include "engine/workflow/contract/authoring_rules.h"
#include "engine/workflow/contract/issue_check_load.h"
#include "engine/workflow/contract/issue_check_run.h"
#include "engine/workflow/contract/issue_draft.h"
#include "engine/workflow/contract/issue_publish.h"
#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/contract/pack_sources_checks.h"
#include "engine/workflow/contract/validate_contract.h"
#include "engine/workflow/contract/workflow_taxonomy.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "engine/workflow/pack/workflow_pack_data.h"
#include "engine/workflow/setup/setup_labels.h"
#include "engine/workflow/init/init_file_plan.h"
#include "engine/workflow/init/init_region.h"
#include "engine/workflow/setup/upgrade_plan.h"
#include "engine/workflow/setup/setup_upgrade.h"
#include "pack_audit.h"
#include "pack_paths.h"
#include "pack_samples.h"
#include "support/temp_dir.h"

namespace quv::workflow::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The folder the pack is kept in; its path comes in as a macro from the build.
const fs::path kShipped = WORKFLOW_PACK_SHIPPED;
const fs::path kRevisions = fs::path(QUV_TESTDATA_DIR) / "workflow-pack";

// Sealing and opening a folder is done once for each path, and later calls take the result from
// the cache. Handing out references works because a std::map does not move its elements when
// others are added. A folder that does not open throws, as there would be nothing to refer to.
const WorkflowPackContent& opened(const fs::path& folder) {
  static std::map<fs::path, WorkflowPackContent> cache;
  auto found = cache.find(folder);
  if (found == cache.end()) {
    auto content = openFolder(folder);
    if (!content) throw std::runtime_error(content.error());
    found = cache.emplace(folder, std::move(*content)).first;
  }
  return found->second;
}

// Gives the pack carried by the program, not one sealed from the folder, so tests that use it
// check what the program really opens. It throws when there is none, which ends the calling test
// as a failure.
const WorkflowPackContent& shipped() {
  const WorkflowPackContent* content = WorkflowPackContent::shared();
  if (content == nullptr) throw std::runtime_error("the built-in pack did not open");
  return *content;
}
const WorkflowPackContent& previous() { return opened(kRevisions / "1.0.0+quv.1"); }
const WorkflowPackContent& nextRelease() { return opened(kRevisions / "1.1.0+quv.1"); }

// For text that is expected to be sound, such as the samples. A decode error throws with its
// description, so callers can use the value without checking.
JV json(std::string_view text) {
  auto value = JSONV::decode(text);
  if (!value) throw std::runtime_error(value.error().description);
  return std::move(*value);
}

// Reads the schema from the pack and compiles it. The original flag is passed on to choose the
// uncorrected file instead of the corrected one.
JSchema schema(const WorkflowPackContent& pack, std::string_view path, bool original = false) {
  auto value = packJSON(pack, path, original);
  if (!value) throw std::runtime_error(value.error());
  auto compiled = JSchema::make(*value);
  if (!compiled) throw std::runtime_error(compiled.error().describe());
  return std::move(*compiled);
}

// Turns each finding into its place and the schema keyword that failed, such as "title pattern".
// The document's root is written "$", so a missing top-level member shows as "$ required".
std::vector<std::string> keywords(const std::vector<JSchemaFinding>& findings) {
  std::vector<std::string> out;
  for (const auto& finding : findings) out.push_back(finding.pathString() + " " + finding.keyword);
  return out;
}

TEST(ShippedPack, TheProgramCarriesItAndItsDigestsAreThoseOfItsFiles) {
  // The error is fetched first so that it can explain a null pack in the assertion's message.
  const auto& failure = WorkflowPackContent::sharedError();
  ASSERT_NE(WorkflowPackContent::shared(), nullptr) << (failure ? failure->describe() : "the build has no pack");
  const auto& pack = shipped();
  EXPECT_EQ(pack.version(), "1.0.0+quv.2");
  EXPECT_EQ(pack.pin().distribution, "quv-workflow");
  EXPECT_EQ(pack.pin().releaseVersion, "1.0.0");

  const auto& record = WorkflowPackData::embedded();
  ASSERT_TRUE(record);
  const auto entries = record->unpack().value();
  PackArchive::Entries applied, originals;
  // The pack lists its files without the folder letter, while the archive's paths have it. The
  // prefix must be put back before encoding, or the digest would be taken over other names.
  for (const auto& [path, bytes] : pack.applied()) applied.emplace("a/" + path, bytes);
  for (const auto& [path, bytes] : pack.originals()) originals.emplace("o/" + path, bytes);
  // Four digests with different reach: the pack digest covers the applied files, the distribution
  // digest the originals, the corrections digest the raw bytes of one file, and the content
  // release ID every entry of the archive.
  EXPECT_EQ(pack.packDigest(), SHA256::digestText(PackArchive::encodePayload(applied)));
  EXPECT_EQ(pack.pin().distributionDigest, SHA256::digestText(PackArchive::encodePayload(originals)));
  EXPECT_EQ(pack.correctionsDigest(), SHA256::digestText(entries.at("c/corrections.json")));
  EXPECT_EQ(pack.pin().contentReleaseID, SHA256::digestText(PackArchive::encodePayload(entries)));

  // The folder in the repository is the pack the program carries.
  const auto sealed = WorkflowPackSealer::sealFolder(kShipped, WorkflowPackSealer::Keys::random());
  ASSERT_TRUE(sealed) << sealed.error();
  // The folder was sealed with fresh random keys, so equal pins and digests show that they follow
  // from the files and not from the keys. They differ as soon as the folder is edited and the
  // program still carries the earlier files.
  EXPECT_EQ(sealed->pin, record->pin);
  EXPECT_EQ(sealed->packDigest, record->packDigest);
  EXPECT_EQ(sealed->correctionsDigest, record->correctionsDigest);
}

TEST(ShippedPack, EveryRevisionSealsAndOpens) {
  for (const char* name : {"1.0.0+quv.1", "1.1.0+quv.1"}) {
    const auto content = openFolder(kRevisions / name);
    ASSERT_TRUE(content) << content.error();
    EXPECT_EQ(content->version(), name);
  }
  // No version is compared here, because the test above already fixes the shipped one.
  EXPECT_TRUE(openFolder(kShipped));
}

// An audit returns the faults it found, so an empty list is a pass. The name appears only in the
// failure message.
struct Audit {
  const char* name;
  Faults (*run)(const WorkflowPackContent&);
};
// These audits take nothing but the pack. The audit of rows needs a further flag and is therefore
// called separately.
constexpr Audit kAudits[] = {
    {"index", auditIndex}, {"schemas", auditSchemas},     {"documents", auditDocuments},
    {"seeds", auditSeeds}, {"templates", auditTemplates}, {"manifest", auditManifest},
};

TEST(ShippedPack, EveryRevisionPassesEveryAudit) {
  // The lambdas capture nothing and so convert to plain function pointers. Each pack is looked up
  // only when its turn comes, and the pointers stay valid because the packs outlive the test.
  const std::pair<const char*, const WorkflowPackContent* (*)()> revisions[] = {
      {"1.0.0+quv.2", [] { return &shipped(); }},
      {"1.0.0+quv.1", [] { return &previous(); }},
      {"1.1.0+quv.1", [] { return &nextRelease(); }},
  };
  for (const auto& [revision, pack] : revisions) {
    for (const auto& audit : kAudits) EXPECT_THAT(audit.run(*pack()), IsEmpty()) << revision << ", " << audit.name;
  }
  // The flag is true only for the previous revision, the one that the upgrade starts from.
  EXPECT_THAT(auditRows(shipped(), false), IsEmpty());
  EXPECT_THAT(auditRows(previous(), true), IsEmpty()) << "the upgrade starts from the previous revision";
  EXPECT_THAT(auditRows(nextRelease(), false), IsEmpty());
}

TEST(ShippedPack, EveryDocumentReadsWholeAndTheGateSectionIsFound) {
  const auto& pack = shipped();
  for (const auto& entry : pack.entries()) {
    const auto document = pack.read(entry, false, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(document) << entry.id << ": " << document.error().description();
    // The size in the catalogue entry must be that of the document actually read, so editing a
    // file calls for updating its entry.
    EXPECT_EQ(document->size, entry.size) << entry.id;
    // Versions are compared only where both the document's header and the entry carry one.
    if (document->headerVersion && entry.version) EXPECT_EQ(*document->headerVersion, *entry.version) << entry.id;
    // A corrected entry has a second text, the original, and that has to be readable as well.
    if (entry.corrected.value_or(false)) {
      EXPECT_TRUE(pack.read(entry, true, std::nullopt, std::nullopt, true)) << entry.id << " (original)";
    }
  }
  const auto gate = pack.read(pack.find("AGENTS.md").value(), false, std::string("3.1"), std::nullopt, false);
  ASSERT_TRUE(gate) << gate.error().description();
  EXPECT_EQ(gate->section->title, "3.1 Bootstrap Gate");
  // The search is limited to entries of kind "seed", so the hit on section 3.1 must come from a
  // project file and not from another document that mentions the gate.
  const auto hits = pack.search("bootstrap gate", std::set<std::string>{"seed"}, 0);
  ASSERT_TRUE(hits) << hits.error().description();
  EXPECT_THAT(hits->hits,
              ::testing::Contains(::testing::Field(&WorkflowHit::section, std::optional<std::string>("3.1"))));
}

TEST(ShippedPack, TheGoalIssueContractAndItsSamplesFitTheContractSchemas) {
  const auto v120 = schema(shipped(), ".agent-workflow/schemas/issue-contract-v1.2.0.schema.json");
  const auto v130 = schema(shipped(), ".agent-workflow/schemas/issue-contract-v1.3.0.schema.json");
  // The sample has pending decisions and schema version 1.2.0, and is the starting point for every
  // edit below.
  const JV goal = json(goalContract(2, "CD01"));
  EXPECT_THAT(keywords(v120.validate(goal)), IsEmpty());

  // Builds an amended contract step by step; edited returns a new document, so goal itself stays
  // as it was. The result has revision r2 following r1, an approved decision and the status
  // effective.
  JV later = edited(goal, "schema_version", JV("1.3.0"));
  later = edited(later, "governance/human_decisions/0/state", JV("approved"));
  later = edited(later, "contract_metadata/semantic_revision", JV("r2"));
  later = edited(later, "contract_metadata/predecessor_revision", JV("r1"));
  later = edited(later, "contract_metadata/revision_kind", JV("amendment"));
  later = edited(later, "contract_metadata/status", JV("effective"));
  EXPECT_THAT(keywords(v130.validate(later)), IsEmpty());
  // The older schema must refuse the same document, which shows that the two versions really
  // differ.
  EXPECT_THAT(keywords(v120.validate(later)), ::testing::Not(IsEmpty()));

  const struct {
    const char* path;
    // Without a value the member is removed instead of replaced.
    std::optional<JV> value;
    // Written as keywords() writes it. The place is that of the object or value that failed, so an
    // unexpected "owner" is reported at "$" and not at "owner".
    const char* finding;
  } broken[] = {
      {"schema_version", JV("1.1.0"), "schema_version const"},
      {"contract_metadata", std::nullopt, "$ required"},
      {"owner", JV("agent::CD01"), "$ additionalProperties"},
      {"title", JV("Feature core: no brackets"), "title pattern"},
      {"classification/components", JV(JArray{}), "classification/components minItems"},
      {"acceptance_criteria/0/id", JV("AC-01"), "acceptance_criteria/0/id pattern"},
      {"acceptance_criteria/1/statement", JV("ok"), "acceptance_criteria/1/statement minLength"},
      {"workflow/state", JV("started"), "workflow/state enum"},
      {"governance/human_decisions/0/state", JV("approved"), "governance/human_decisions/0/state enum"},
      {"contract_metadata/execution_authority_inherited", JV(true),
       "contract_metadata/execution_authority_inherited const"},
      {"contract_metadata/owner", JV("agent::CD01"), "contract_metadata not"},
      {"relations/related", std::nullopt, "relations required"},
      {"contract_metadata/content_binding", JV("sha256:ABC"), "contract_metadata/content_binding pattern"},
  };
  for (const auto& change : broken) {
    // Each edit starts from the sound goal contract, so a finding can only come from that one
    // change. Contains is used because a change may cause further findings.
    const auto findings = keywords(v120.validate(edited(goal, change.path, change.value)));
    EXPECT_THAT(findings, ::testing::Contains(change.finding)) << change.path;
  }
}

// The goal issue's contract, written over for one active type with the type's own prefix, rule and
// template, on another component, and with a decision already approved as version 1.3.0 allows.
JV typeContract(const JV& goal, const std::string& id, const JObject& entry) {
  // The prefix comes from the taxonomy entry and becomes part of the title: "Feature" with the id
  // feature gives "[Feature] docs: feature work written down".
  const std::string prefix = *entry["title_prefix"]->string();
  JV contract = edited(goal, "schema_version", JV("1.3.0"));
  contract = edited(contract, "classification/type", JV(id));
  contract = edited(contract, "classification/rule_id", *entry["rule_id"]);
  contract = edited(contract, "classification/primary_component", JV("docs"));
  contract = edited(contract, "classification/components", JV(JArray{JV("docs"), JV("core")}));
  contract = edited(contract, "template_profile", *entry["recommended_template"]);
  contract = edited(contract, "title", JV("[" + prefix + "] docs: " + id + " work written down"));
  contract = edited(contract, "governance/human_decisions/0/state", JV("approved"));
  return edited(contract, "relations/depends_on", JV(JArray{JV("#2")}));
}

TEST(ShippedPack, AContractOfEachActiveTypePassesTheContractCheckOverItsOwnTaxonomy) {
  const auto sources = IssueCheckSources::embedded();
  ASSERT_TRUE(sources);
  testing::expectPackSources(*sources);
  const auto document = IssueCheck::loadObject(*sources, sources->taxonomy);
  ASSERT_TRUE(document) << document.error().message;
  const auto [types, error] = WorkflowTaxonomy{*document}.activeIssueTypes();
  // The error text is the second half of the result, and the types may be used only when it is
  // empty.
  ASSERT_EQ(error, "");
  std::vector<std::string> ids;
  for (const auto& [id, entry] : types.types) ids.push_back(id);
  // The exact set is fixed, so activating a type or retiring one in the taxonomy must be followed
  // here, as well as in the other tests that run over the active types.
  EXPECT_THAT(ids, ::testing::ElementsAre("bug", "feature", "research", "task"));

  const auto v130 = schema(shipped(), ".agent-workflow/schemas/issue-contract-v1.3.0.schema.json");
  const JV goal = json(goalContract(7, "EF23"));
  for (const auto& [id, entry] : types.types) {
    const JV contract = typeContract(goal, id, entry);
    EXPECT_THAT(keywords(v130.validate(contract)), IsEmpty()) << id;
    // The session agent must match the one the goal contract was made for, EF23; with CD01 the
    // owner check refuses the same contract.
    const auto result = IssueCheck::validateContract(*sources, contract, std::string("EF23"));
    EXPECT_EQ(result.status, WorkflowCheckResult::Status::passed)
        << id << ": " << (result.findings.empty() ? "" : result.findings[0].message);
    // The same contract under another session's agent is refused.
    EXPECT_EQ(IssueCheck::validateContract(*sources, contract, std::string("CD01")).findings.at(0).code,
              "current_session_owner_mismatch:agent::CD01");
  }
  // The goal issue's own contract (version 1.2.0, decisions pending) passes as written.
  EXPECT_EQ(IssueCheck::validateContract(*sources, goal, std::nullopt).status, WorkflowCheckResult::Status::passed);
}

// A text for each template field that the pack's authoring rules accept: the research artifact's own
// values, and for every other field a sentence of its own.
std::string fieldText(const std::string& type, const std::string& field) {
  if (field == "artifact_repository") return "repo3";
  if (field == "artifact_role") return "working";
  if (field == "exact_relative_path_filename") return "docs/research/" + type + ".md";
  // Holds CRLF line ends and trailing spaces, so text read back cannot equal it as it stands.
  // Comparisons have to go through IssueTemplate::clean first.
  return "The " + field + " of this " + type + " issue, written out:\r\n\r\n- one point\n- another point  \n";
}

// Follows an issue through its whole path: the type's template gives the field names, render puts
// texts and contract into a body, parse gets the fields back, and the checks run on that body
// together with the parsed fields.
TEST(ShippedPack, AnIssueOfEachActiveTypePassesAllThreeChecks) {
  const auto sources = IssueCheckSources::embedded();
  ASSERT_TRUE(sources);
  const auto document = IssueCheck::loadObject(*sources, sources->taxonomy);
  ASSERT_TRUE(document) << document.error().message;
  const auto [types, error] = WorkflowTaxonomy{*document}.activeIssueTypes();
  ASSERT_EQ(error, "");
  const auto rules = AuthoringRules::load(*sources);
  ASSERT_TRUE(rules) << rules.error().message;
  const JV goal = json(goalContract(7, "EF23"));
  for (const auto& [id, entry] : types.types) {
    const auto bytes = sources->read(".gitlab/issue_templates/" + id + ".md");
    ASSERT_TRUE(bytes) << id;
    const auto tmpl = IssueTemplate::init(*bytes);
    ASSERT_TRUE(tmpl) << id << ": " << tmpl.error().message;
    // Every field the rules require of the type has its heading in the type's template.
    for (const auto& field : *rules->required(id)) EXPECT_THAT(tmpl->fields(), ::testing::Contains(field)) << id;
    // Filled in the template's own order, since the parsed fields are compared with these by
    // index.
    std::vector<IssueField> fields;
    for (const auto& name : tmpl->fields()) fields.push_back({name, fieldText(id, name)});
    const auto body = tmpl->render(fields, JSONIndent::pretty(typeContract(goal, id, entry)));
    ASSERT_TRUE(body) << id << ": " << body.error().message;
    const auto parsed = tmpl->parse(*body);
    ASSERT_TRUE(parsed) << id << ": " << parsed.error().message;
    for (std::size_t i = 0; i < fields.size(); ++i)
      EXPECT_EQ((*parsed)[i], (IssueField{fields[i].name, IssueTemplate::clean(fields[i].text)})) << id;
    // The whole rendered body is passed as the contract, not the bare JSON, so the checks have to
    // find the contract inside the issue text.
    const IssueCheckInput input{
        .contract = *body, .hasFields = true, .fields = IssueDraft::fieldsDocument(id, *parsed), .sessionAgent = "EF23"};
    for (const auto& result : IssueCheck::run(*sources, input))
      EXPECT_EQ(result.status, WorkflowCheckResult::Status::passed)
          << id << " " << result.validator << ": " << (result.findings.empty() ? "" : result.findings[0].message);
  }
}

TEST(ShippedPack, ADraftOfEachActiveTypePassesAndReadsBack) {
  const auto sources = IssueCheckSources::embedded();
  ASSERT_TRUE(sources);
  const auto document = IssueCheck::loadObject(*sources, sources->taxonomy);
  ASSERT_TRUE(document) << document.error().message;
  const auto [types, error] = WorkflowTaxonomy{*document}.activeIssueTypes();
  ASSERT_EQ(error, "");
  const JV goal = json(goalContract(7, "EF23"));
  // Maps a type id to its template. The same reader is used here to list the fields and handed
  // over below for the validation.
  const auto reader = IssuePublish::templateReader(*sources);
  for (const auto& [id, entry] : types.types) {
    const auto tmpl = reader(id);
    ASSERT_TRUE(tmpl) << id << ": " << tmpl.error().message;
    std::vector<IssueField> fields;
    for (const auto& name : tmpl->fields()) fields.push_back({name, fieldText(id, name)});
    // Built from the raw texts, line ends and trailing spaces included, whereas the test before
    // this one used the fields already parsed from a body.
    const std::string fieldsDocument = IssueDraft::fieldsDocument(id, fields);
    const auto draft =
        IssuePublish::draft(JSONIndent::pretty(typeContract(goal, id, entry)), fieldsDocument, "EF23", *sources);
    ASSERT_TRUE(draft) << id << ": " << draft.error().message;
    EXPECT_EQ(draft->status(), WorkflowCheckResult::Status::passed) << id;
    // The body validates again, with the fields document it was made from.
    IssuePublishInput input{draft->body, reader, fieldsDocument, "EF23", *sources};
    const auto validation = IssuePublish::validate(input);
    // Must hold before the loop, as a validation that stopped early with fewer results could
    // otherwise pass unnoticed.
    ASSERT_EQ(validation.results.size(), 4u);
    for (const auto& result : validation.results)
      EXPECT_EQ(result.status, WorkflowCheckResult::Status::passed)
          << id << " " << result.validator << ": " << (result.findings.empty() ? "" : result.findings[0].message);
    // Beyond the statuses, the contract must have been read back out of the body.
    EXPECT_TRUE(validation.contract) << id;
  }
}

TEST(ShippedPack, SealFilesInTheirLayoutFitTheManifestsSchemas) {
  const auto manifest = packJSON(shipped(), WorkflowPackContent::manifestPath, true).value();
  // The manifest names the two schemas by path, so the test follows it rather than repeating the
  // paths. binding refers into manifest, which must stay alive while it is used.
  const JObject& binding = *(*manifest.object())["project_binding"]->object();
  const auto dc6 = schema(shipped(), *binding["dc6_schema"]->string(), true);
  const auto dc7 = schema(shipped(), *binding["dc7_schema"]->string(), true);
  const std::string zeros(64, '0');
  // The first sample is made of fixed values only, so its files have a constant size. The second
  // takes its values from the shipped pack's pin and has two entries where the first has one.
  const SealValues samples[] = {
      {"demo",
       "sha256:" + zeros,
       "1.0.0",
       std::string(40, '0'),
       {"cli"},
       "sha256:a9643a1ad5c05700a3774dde97c3325e314d8b2bf697852ff88c9ec7cbdfdeee",
       "sha256:3a109e3a17974e2a6918138de021557f98d8a0834ac57e7f87fef283b869c3e0"},
      {"web-app",
       shipped().pin().distributionDigest,
       shipped().pin().releaseVersion,
       shipped().pin().sourceRevision,
       {"cli", "desktop"},
       "sha256:" + std::string(64, 'a'),
       "sha256:" + std::string(64, 'b')},
  };
  for (const auto& values : samples) {
    EXPECT_THAT(keywords(dc6.validate(json(bindingFile(values)))), IsEmpty()) << values.projectID;
    EXPECT_THAT(keywords(dc7.validate(json(lockFile(values)))), IsEmpty()) << values.projectID;
    // Inserts a member at offset 2, directly behind the opening brace and its line feed, so it
    // relies on the files starting that way. The outcome is still valid JSON and can fail only on
    // the unknown member.
    const auto extra = [](std::string file) { return file.insert(2, "  \"extra\": 1,\n"); };
    EXPECT_THAT(keywords(dc6.validate(json(extra(bindingFile(values))))),
                ::testing::Contains("$ additionalProperties"));
    EXPECT_THAT(keywords(dc7.validate(json(extra(lockFile(values))))), ::testing::Contains("$ additionalProperties"));
  }
  // The exact byte counts hold the layout in place: a change in spacing or line ends keeps the
  // JSON valid but alters the size.
  EXPECT_EQ(bindingFile(samples[0]).size(), 313u);
  EXPECT_EQ(lockFile(samples[0]).size(), 625u);
}

TEST(ShippedPack, InitializationRecordsOfEveryStateFitTheirSchema) {
  const auto record = schema(shipped(), ".agent-workflow/schemas/target-project-initialization.schema.json", true);
  const std::string approved =
      "human confirmation (--yes of a command the human gave) by GitLab user dev at 2026-01-05T09:30:00Z";
  // The pairing of values is what counts. A record that is only planned has no authorization text
  // yet, and the bootstrap is complete only in the state bootstrap-complete.
  const RecordValues states[] = {
      {"copy-into-existing-target", "", "not-run", false, "planned"},
      {"copy-into-existing-target", approved, "not-run", false, "materialized"},
      {"copy-into-existing-target", approved, "not-run", false, "validation_failed"},
      {"copy-into-existing-target", approved, "not-run", false, "failed"},
      {"copy-into-existing-target", approved, "complete", true, "bootstrap-complete"},
      {"template-derived-project", approved, "complete", true, "bootstrap-complete"},
  };
  for (const auto& values : states) {
    EXPECT_THAT(keywords(record.validate(json(initRecord(values)))), IsEmpty()) << values.mode << " " << values.state;
  }
  // Each of these uses values that do not go together or are not known: a complete bootstrap in
  // the state materialized, and a "sealed" one in a record that is merely planned.
  const RecordValues wrong[] = {
      {"copy-into-existing-target", approved, "complete", true, "materialized"},
      {"template-derived-project", approved, "sealed", false, "planned"},
  };
  for (const auto& values : wrong)
    EXPECT_THAT(keywords(record.validate(json(initRecord(values)))), ::testing::Not(IsEmpty()));
  std::string copied = initRecord(states[0]);
  // The 16 characters are the length of the searched text. If the sample stopped containing it,
  // find would give npos and replace would throw, so the test cannot pass on an unchanged record.
  copied.replace(copied.find("\"performed\":true"), 16, "\"performed\":false");
  EXPECT_THAT(keywords(record.validate(json(copied))), ::testing::Not(IsEmpty())) << "a copy that copied nothing";
}

TEST(ShippedPack, TheInitializationIssueTemplateFillsWithNoPlaceholderLeft) {
  // A copy, because the placeholders are replaced in it while the pack's own text must stay
  // untouched.
  std::string body = *shipped().data(".gitlab/issue_templates/project-initialization.md", false);
  for (std::string_view key : {"target_repository", "target_initial_revision", "template_id", "template_revision",
                               "initialization_mode", "platform", "execution_variant", "consumers", "runtime",
                               "development", "tools", "authorization", "rollback_revision", "verification"}) {
    const std::string placeholder = "{{" + std::string(key) + "}}";
    // Every listed key must occur in the template, so a key removed there is noticed as well as
    // one added.
    ASSERT_THAT(body, HasSubstr(placeholder));
    // Replaces each occurrence, not just the first. The loop ends because the "x" put in cannot
    // form a new placeholder.
    for (std::size_t at; (at = body.find(placeholder)) != std::string::npos;) body.replace(at, placeholder.size(), "x");
  }
  // An opening brace pair that remains belongs to a placeholder absent from the list above.
  EXPECT_EQ(body.find("{{"), std::string::npos) << body;
}

TEST(ShippedPack, TheFirstGoalIssueFitsTheTaxonomyTemplateAndRules) {
  const auto taxonomy = packJSON(shipped(), ".agent-workflow/registry/taxonomy.yaml").value();
  const JObject& registry = *taxonomy.object();
  EXPECT_EQ(*registry["taxonomy_version"]->string(), "1.0.0");
  // Points into taxonomy, which therefore has to outlive it. It stays null if no type has the id
  // feature, and the assertion below stops the test before it is used.
  const JObject* feature = nullptr;
  for (const JV& type : *registry["issue_types"]->array()) {
    if (*(*type.object())["id"]->string() == "feature") feature = type.object();
  }
  ASSERT_NE(feature, nullptr);
  EXPECT_EQ(*(*feature)["status"]->string(), "active");
  EXPECT_EQ(*(*feature)["title_prefix"]->string(), "Feature");
  EXPECT_EQ(*(*feature)["rule_id"]->string(), "TYPE-02");
  EXPECT_EQ(*(*feature)["recommended_template"]->string(), "feature-change");
  // Registry lists come in two forms, objects with an id and plain texts, and both are handled. An
  // object without an id, or an item that is not text, is passed over instead of being
  // dereferenced.
  const auto holds = [&](std::string_view key, std::string_view id) {
    for (const JV& item : *registry[key]->array()) {
      const JV* named = item.object() ? (*item.object())["id"] : &item;
      if (named != nullptr && named->string() && *named->string() == id) return true;
    }
    return false;
  };
  EXPECT_TRUE(holds("components", "core"));
  EXPECT_TRUE(holds("quality_attributes", "maintainability"));
  EXPECT_TRUE(holds("priorities", "p1"));
  EXPECT_TRUE(holds("severities", "moderate"));
  EXPECT_TRUE(holds("risk_levels", "low"));
  EXPECT_TRUE(holds("workflow_states", "draft"));
  EXPECT_TRUE(holds("evidence_states", "required"));

  const auto fields = templateFields(*shipped().data(".gitlab/issue_templates/feature.md", false));
  EXPECT_THAT(fields, ::testing::ElementsAre("problem", "expected_outcome", "included_scope", "excluded_scope",
                                             "acceptance_criteria"));
  const JV document = json(goalFields("Build a small tool"));
  const JObject& texts = *(*document.object())["fields"]->object();
  // The fields must be the same set as in the template, neither more nor fewer, but their order in
  // the JSON is free.
  EXPECT_THAT(texts.keys().toVector(), ::testing::UnorderedElementsAreArray(fields));
  const auto rules = packJSON(shipped(), ".agent-workflow/rules/issue-authoring-rules.json").value();
  for (const JV& pattern : *(*rules.object())["forbidden_patterns"]->array()) {
    const JV* text = texts[*(*pattern.object())["field"]->string()];
    // A pattern may be about a field that the goal issue does not have; there is nothing to search
    // then.
    if (text == nullptr) continue;
    for (const JV& literal : *(*pattern.object())["literals"]->array()) {
      // The literals are looked for as plain text, so letter case and spacing count and no
      // character has a special meaning.
      EXPECT_EQ(text->string()->find(*literal.string()), std::string::npos) << *literal.string();
    }
  }
}

// The labels action's desired set over the shipped taxonomy: every family has entries, every entry an id,
// and no two label names are equal but for letter case.
TEST(ShippedPack, TheTaxonomyGivesTheLabelsActionItsDesiredSet) {
  const auto taxonomy = packJSON(shipped(), ".agent-workflow/registry/taxonomy.yaml").value();
  // The agents are given out of order, and the labels come back sorted, with AB01 ahead of ZZ01.
  const auto labels = WorkflowSetupLabels::desired(*taxonomy.object(), {"ZZ01", "AB01"});
  ASSERT_TRUE(labels.has_value()) << labels.error().description();
  // Three labels stand in front, two for the agents and validation:passed. Being larger than three
  // plus the number of namespaces also makes the at() calls below valid.
  ASSERT_GT(labels->size(), 3u + std::size(WorkflowSetupLabels::namespaces));
  EXPECT_EQ(labels->at(0).name, "agent::AB01");
  EXPECT_EQ(labels->at(1).name, "agent::ZZ01");
  EXPECT_EQ(labels->at(2).name, "validation:passed");
  std::vector<std::string> families;
  for (std::size_t i = 3; i < labels->size(); ++i) {
    const std::string& name = labels->at(i).name;
    const std::string family = name.substr(0, name.find("::"));
    // A family is noted only when it differs from the one before. Labels of one family that were
    // split up would list it twice, so the comparison below proves order and grouping together.
    if (families.empty() || families.back() != family) families.push_back(family);
  }
  EXPECT_EQ(families, (std::vector<std::string>{"type", "component", "quality", "priority", "severity", "risk"}));
}

// The project files of a revision, by pack path.
std::map<std::string, std::string> projectFiles(const WorkflowPackContent& pack) {
  std::map<std::string, std::string> files;
  for (const auto& entry : pack.entries()) {
    // Only these two kinds are files that go into a project; the pack's other documents stay out
    // of the comparison.
    if (entry.kind == "seed" || entry.kind == "label-policy") files.emplace(entry.path, *pack.data(entry.path, false));
  }
  return files;
}

TEST(PackRevisions, TheUpgradeFromThePreviousRevisionChangesAddsAndRemovesOneSeedEach) {
  const auto before = projectFiles(previous());
  const auto after = projectFiles(shipped());
  std::vector<std::string> changed, added, removed;
  // The maps are sorted by path, so the three lists are in path order, on which the ElementsAre
  // checks depend.
  for (const auto& [path, bytes] : after) {
    const auto old = before.find(path);
    if (old == before.end()) {
      added.push_back(path);
    } else if (old->second != bytes) {
      changed.push_back(path);
    }
  }
  for (const auto& [path, bytes] : before) {
    if (!after.contains(path)) removed.push_back(path);
  }
  EXPECT_THAT(changed, ::testing::ElementsAre(".gitlab/merge_request_templates/default.md", "AGENTS.md"));
  EXPECT_THAT(added, ::testing::ElementsAre(".gitlab/merge_request_templates/release.md"));
  EXPECT_THAT(removed, ::testing::ElementsAre(".gitlab/merge_request_templates/quick-fix.md"));
  // Same distribution, so a project sealed under the previous revision stays sealed after the upgrade.
  EXPECT_EQ(previous().pin().distributionDigest, shipped().pin().distributionDigest);
  EXPECT_EQ(previous().pin().sourceRevision, shipped().pin().sourceRevision);
  EXPECT_EQ(previous().pin().releaseVersion, shipped().pin().releaseVersion);
  EXPECT_EQ(previous().version(), "1.0.0+quv.1");
  EXPECT_EQ(shipped().version(), "1.0.0+quv.2") << "the same release, one build later";
  // Another source release: no upgrade crosses it.
  EXPECT_EQ(nextRelease().pin().releaseVersion, "1.1.0");
  EXPECT_NE(nextRelease().pin().distributionDigest, shipped().pin().distributionDigest);
  EXPECT_NE(nextRelease().pin().sourceRevision, shipped().pin().sourceRevision);

  // Planned over a project installed from the previous revision: the changed seeds update, the new one is
  // created, the rest stay, the removed one is dropped from the record, which comes last.
  quv::test::TempDir dir;
  WorkflowRecord rec;
  rec.pack = WorkflowSetupUpgrade::appPack(previous());
  rec.gitlabProject = "group/demo";
  const std::vector<WorkflowInit::File> installed = WorkflowInit::packFiles(previous()).value();
  // Lays out the project as an installation leaves it. A region file is written inside its marker
  // block, yet the record keeps the digest of the content without the markers, so the planner can
  // recognise unedited text.
  for (const auto& f : installed) {
    dir.write(f.path, f.region ? WorkflowInit::regionBlock(WorkflowSetupUpgrade::appPack(shipped()).name, f.content)
                               : f.content);
    rec.files[f.path] = {WorkflowInit::digest(f.content), f.region, false};
  }
  // Written after the loop, since the record has to hold the digests of all the files by then.
  dir.write(WorkflowRecord::path, rec.marshal());
  const std::vector<WorkflowInit::File> next = WorkflowInit::packFiles(shipped()).value();
  const auto planned =
      WorkflowSetupUpgrade::prepare(dir.path(), next,
                                    WorkflowSetupUpgrade::appPack(shipped()), std::nullopt);
  // A plan that could not be prepared explains itself in its findings, the first of which becomes
  // the message.
  ASSERT_TRUE(planned.prepared) << planned.result.findings.at(0).message;
  std::vector<std::string> rows;
  for (const auto& row : WorkflowSetupUpgrade::fileLines(*planned.prepared)) {
    // Unchanged files also have a row, with the action "same"; they are left out so that the
    // expected list holds only what the upgrade touches.
    if (row.action != "same") rows.push_back(row.action + " " + row.path);
  }
  EXPECT_THAT(rows, ::testing::ElementsAre("update .gitlab/merge_request_templates/default.md",
                                           "create .gitlab/merge_request_templates/release.md", "update AGENTS.md",
                                           "update .quv/workflow.json"));
  // The removed template has no row among the actions. It only leaves the record, which is why it
  // is looked up in dropped.
  EXPECT_THAT(planned.prepared->dropped, ::testing::ElementsAre(".gitlab/merge_request_templates/quick-fix.md"));
}

TEST(PackAudit, ABrokenCopyIsReportedByFileAndRow) {
  quv::test::TempDir copy;
  fs::copy(kShipped, copy.path(), fs::copy_options::recursive);
  fs::remove(copy.path() / "a/BOOTSTRAP.md");
  std::string catalog = copy.read("i/catalog.json");
  const std::size_t agents = catalog.find("\"id\": \"AGENTS.md\"");
  ASSERT_NE(agents, std::string::npos);
  // The 8 is the length of the searched text with its trailing space, so the position is that of
  // the first digit. Searching from the entry's id finds the size belonging to that entry.
  const std::size_t size = catalog.find("\"size\": ", agents) + 8;
  // Putting a 1 in front changes the number without breaking the JSON: a size of 3120 would become
  // 13120. That is why the expected fault begins with "size 1".
  catalog.insert(size, "1");
  copy.write("i/catalog.json", catalog);

  const auto broken = openFolder(copy.path());
  // The damaged copy still has to open, because these faults are for the audits to report and not
  // for the opening.
  ASSERT_TRUE(broken) << broken.error();
  const auto rows = auditRows(*broken, false);
  EXPECT_THAT(rows, ::testing::Contains(HasSubstr("a/BOOTSTRAP.md: missing, row \"BOOTSTRAP.md\"")));
  const auto index = auditIndex(*broken);
  EXPECT_THAT(index, ::testing::Contains(
                         HasSubstr("a/BOOTSTRAP.md: missing, listed by i/catalog.json: entry \"BOOTSTRAP.md\"")));
  EXPECT_THAT(index, ::testing::Contains(HasSubstr("i/catalog.json: entry \"AGENTS.md\": size 1")));
}

TEST(PackAudit, EachAuditNamesTheFaultItGuardsAgainst) {
  const struct {
    // Path below the pack's root, with the leading folder letter.
    const char* file;
    const char* from;  // empty: the file is removed
    const char* to;
    Faults (*audit)(const WorkflowPackContent&);
    // Part of the expected fault, enough to recognise it; the one for the schema case stops after
    // the file's name.
    const char* fault;
  } cases[] = {
      {"a/.gitlab/issue_templates/research.md", "", "", auditTemplates,
       "a/.gitlab/issue_templates/research.md: missing, the template of the active type \"research\""},
      {"a/.gitlab/issue_templates/bug.md", "## reproduction", "## steps", auditTemplates,
       "a/.gitlab/issue_templates/bug.md: no heading for the required field \"reproduction\""},
      {"a/quv/label-projection-project-policy.json", "\"description\"", "\"project_id\": \"<project-id>\",\n  \"d\"",
       auditSeeds, "a/quv/label-projection-project-policy.json: the project_id placeholder line occurs 2 times"},
      {"a/AGENTS.md", "## 4. Issues", "<!-- quv-workflow:end t3 -->\n\n## 4. Issues", auditSeeds,
       "a/AGENTS.md: a region marker line inside the region text"},
      {"a/AGENTS.md", "### 3.1 Bootstrap Gate", "### 3.1 Seal", auditSeeds,
       "a/AGENTS.md: no section 3.1 on the Bootstrap Gate"},
      {"a/AGENTS.md", "merged only with a passing pipeline.\n", "merged only with a passing pipeline.", auditSeeds,
       "a/AGENTS.md: the region text does not end with a line feed"},
      {"a/.gitlab/issue_templates/project-initialization.md", "## Closing", "## Target", auditTemplates,
       "a/.gitlab/issue_templates/project-initialization.md: no field heading, or an empty or repeated one"},
      {"a/.agent-workflow/rules/issue-authoring-rules.json", "\"source\"", "\"origin\"", auditTemplates,
       "a/.agent-workflow/rules/issue-authoring-rules.json: unknown member \"origin\""},
      {"i/catalog.json", "\"id\": \"skill.issue-drafting\"", "\"id\": \"skill.quv-workflow-tools\"", auditIndex,
       "i/catalog.json: entry \"skill.quv-workflow-tools\": the id is listed twice"},
      {"a/profiles/feature-change.md", "Version: 1.0.0\n", "", auditDocuments,
       "a/profiles/feature-change.md: no Version field under its title"},
      {"a/.agent-workflow/schemas/issue-contract-v1.3.0.schema.json", "\"type\": \"object\"",
       "\"$ref\": \"#/$defs/contract\"", auditSchemas, "a/.agent-workflow/schemas/issue-contract-v1.3.0.schema.json: "},
      {"i/known-issues.json", "\"line\": 20", "\"line\": 21", auditIndex,
       "i/known-issues.json: missing_ref \"tools/draft-issue.sh\" of skills/issue-drafting.md: line 21 does not hold"},
      {"c/corrections.json", "\"target\": \"skills/quv-workflow-tools.md\"", "\"target\": \"skills/none.md\"",
       auditIndex, "c/corrections.json: no correction of skills/quv-workflow-tools.md"},
      {"o/distribution-manifest.json", "\"target\": \"BOOTSTRAP.md\"", "\"target\": \"README.md\"", auditManifest,
       "o/distribution-manifest.json: BOOTSTRAP.md is not one of the outputs"},
  };
  for (const auto& change : cases) {
    // Every case damages a fresh copy, so faults do not add up and the shipped folder is never
    // written to.
    quv::test::TempDir copy;
    fs::copy(kShipped, copy.path(), fs::copy_options::recursive);
    if (*change.from == '\0') {
      fs::remove(copy.path() / change.file);
    } else {
      std::string text = copy.read(change.file);
      const std::size_t at = text.find(change.from);
      // Without this, a text that has been reworded in the pack would leave the copy undamaged and
      // the case meaningless.
      ASSERT_NE(at, std::string::npos) << change.file << ": " << change.from;
      // Only the first occurrence is replaced, so from has to be chosen such that its first place
      // in the file is the one meant.
      copy.write(change.file, text.replace(at, std::string_view(change.from).size(), change.to));
    }
    const auto broken = openFolder(copy.path());
    ASSERT_TRUE(broken) << broken.error();
    // Other faults may appear beside the expected one, since a single change can upset more than
    // one rule.
    EXPECT_THAT(change.audit(*broken), ::testing::Contains(HasSubstr(change.fault))) << change.file;
  }
}

}  // namespace
}  // namespace quv::workflow::test
