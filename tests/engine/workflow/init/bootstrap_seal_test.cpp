// The seal: project_id rules, the two files' exact bytes and digests, and the check every reader and writer
// of the seal files runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bootstrap_fixture.h"
#include "engine/workflow/init/bootstrap_seal.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

using namespace WorkflowBootstrap;
using bootstrap_test::exampleInputs;
using bootstrap_test::exampleSeal;
using Codes = std::vector<std::string>;

Codes codes(const std::vector<WorkflowCheckFinding>& findings) {
  Codes out;
  for (const auto& finding : findings) out.push_back(finding.code);
  return out;
}

// The bytes must be a JSON object: value() throws on text that does not parse, and the object
// pointer is dereferenced without a test.
JObject objectOf(std::string_view bytes) { return *JSONV::decode(bytes).value().object(); }

// The lock as an object again, with `change` made and its lock_digest taken afresh, laid out by the printer.
std::string resealedLock(std::string_view lock, const std::function<void(JObject&)>& change) {
  JObject object = objectOf(lock);
  // The change has to come before the digest is taken, or the lock would be refused for its
  // lock_digest and the test would never see the finding it is after.
  change(object);
  JObject unsealed;
  for (const JMember& member : object.members()) {
    // The digest cannot cover itself, so it is computed over the lock without that member and then
    // set on the full object.
    if (member.key != "lock_digest") unsealed.set(member.key, member.value);
  }
  object.set("lock_digest", digest(unsealed).value());
  return JSONIndent::pretty(object) + "\n";
}

// The document with its members in reverse order, at every level.
std::string reversed(std::string_view bytes) {
  // A std::function held by reference, because the lambda has to call itself for nested values.
  const std::function<JV(const JV&)> turn = [&turn](const JV& value) -> JV {
    if (const JArray* elements = value.array()) {
      JArray out;
      // Array elements keep their order, since it is part of the value; only object members are
      // turned round.
      for (const JV& element : *elements) out.push_back(turn(element));
      return out;
    }
    const JObject* object = value.object();
    if (object == nullptr) return value;
    JObject out;
    for (auto member = object->members().rbegin(); member != object->members().rend(); ++member) {
      out.set(member->key, turn(member->value));
    }
    return out;
  };
  return JSONIndent::pretty(turn(JSONV::decode(bytes).value()));
}

// Inputs without schemas, so that documents of any shape reach the cross-checks.
Inputs schemaless() {
  Inputs inputs = exampleInputs();
  inputs.bindingSchema.reset();
  inputs.lockSchema.reset();
  return inputs;
}

// The id is the last non-empty piece of the path in lower case, and the flag says whether it fits
// the pattern. Nothing is repaired: "My Project" keeps its space and is invalid. Lower-casing
// reaches beyond ASCII, so "ÜBER" becomes "über", which the pattern still refuses.
TEST(BootstrapProjectID, FromAGitLabPath) {
  const std::pair<std::string, DerivedProjectID> cases[] = {
      {"Group/Sub/My.Project", {"my.project", true}},
      {"group/sub/", {"sub", true}},
      {"group/My Project", {"my project", false}},
      {"team/ÜBER", {"über", false}},
      {"", {"", false}},
      {"/", {"", false}},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(projectID(path), want) << path;
}

TEST(BootstrapProjectID, TheFlagWinsAndIsCheckedAsGiven) {
  // The path alone would give the invalid "not valid"; with a flag present it plays no part.
  const ResolvedProjectID flagged = resolveProjectID("x-1", "group/Not Valid");
  EXPECT_EQ(flagged.id, "x-1");
  EXPECT_EQ(flagged.result, (WorkflowCheckResult{"project-id", WorkflowCheckResult::Status::passed, {}}));
  // Unlike a path, a flag is not lower-cased, so "X1" is refused. An empty flag counts as given
  // and does not fall back to the path, although team/web-app would have made a valid id.
  for (const std::string bad : {"", "X1"}) {
    const ResolvedProjectID refused = resolveProjectID(bad, "team/web-app");
    EXPECT_EQ(refused.id, "");
    EXPECT_EQ(refused.result.status, WorkflowCheckResult::Status::blocked);
    ASSERT_EQ(refused.result.findings.size(), 1u);
    EXPECT_EQ(refused.result.findings[0],
              (WorkflowCheckFinding{"project_id_invalid", std::nullopt,
                                    "--project-id \"" + bad + "\"가 ^[a-z0-9][a-z0-9._-]*$에 맞지 않는다"}));
  }
  EXPECT_EQ(resolveProjectID(std::nullopt, "team/Web-App").id, "web-app");
  const ResolvedProjectID derived = resolveProjectID(std::nullopt, "team/Web App");
  EXPECT_EQ(derived.id, "");
  EXPECT_EQ(derived.result.findings.at(0).message,
            "GitLab 프로젝트 경로의 마지막 조각을 소문자로 바꾼 \"web app\"가 ^[a-z0-9][a-z0-9._-]*$에 맞지 않는다. "
            "project_id로 준다");
}

// Literal sizes and digests catch a change of layout, member order or digest method that build and
// check would both follow without complaint.
TEST(BootstrapSeal, WorkedExampleBytesAndDigests) {
  const Seal seal = exampleSeal();
  EXPECT_EQ(seal.projectID, "demo");
  EXPECT_EQ(seal.binding.size(), 313u);
  EXPECT_EQ(seal.lock.size(), 625u);
  EXPECT_EQ(seal.bindingDigest, "sha256:a9643a1ad5c05700a3774dde97c3325e314d8b2bf697852ff88c9ec7cbdfdeee");
  EXPECT_EQ(seal.lockDigest, "sha256:3a109e3a17974e2a6918138de021557f98d8a0834ac57e7f87fef283b869c3e0");
  const std::string zeros = "sha256:" + std::string(64, '0');
  EXPECT_EQ(seal.binding,
            "{\n  \"binding_type\": \"project-binding\",\n  \"project_id\": \"demo\",\n  \"sources\": [\n    {\n"
            "      \"scope_class\": \"project\",\n      \"source_id\": \"workflow\",\n"
            "      \"selector\": {\"kind\": \"manifest-digest\", \"value\": \"" + zeros + "\"}\n    }\n  ],\n"
            "  \"consumers\": [\"cli\"]\n}\n");
  // The lock is tied to project.yaml by binding_digest and to its own content by lock_digest,
  // which comes last. The release appears twice, in the resolver and in the source.
  EXPECT_EQ(seal.lock,
            "{\n  \"lock_type\": \"resolved-project-lock\",\n  \"project_id\": \"demo\",\n"
            "  \"binding_digest\": \"" + seal.bindingDigest + "\",\n"
            "  \"resolver\": {\"id\": \"bootstrap\", \"version\": \"1.0.0\"},\n  \"sources\": [\n    {\n"
            "      \"scope_class\": \"project\",\n      \"source_id\": \"workflow\",\n"
            "      \"release_version\": \"1.0.0\",\n      \"source_revision\": \"" + std::string(40, '0') + "\",\n"
            "      \"manifest_digest\": \"" + zeros + "\"\n    }\n  ],\n  \"resources\": [],\n"
            "  \"lock_digest\": \"" + seal.lockDigest + "\"\n}\n");
  // Building again gives an equal seal, so nothing such as the time or a random value may enter
  // the files.
  EXPECT_EQ(build(exampleInputs(), "demo").seal, seal);
}

TEST(BootstrapSeal, ConsumersAreListedOnOneLine) {
  Inputs inputs = exampleInputs();
  inputs.consumers = {"cli", "desktop"};
  const auto built = build(inputs, "demo");
  ASSERT_TRUE(built.seal);
  EXPECT_TRUE(built.seal->binding.ends_with("\n  \"consumers\": [\"cli\", \"desktop\"]\n}\n"));
  EXPECT_TRUE(exampleSeal().binding.ends_with("\n  \"consumers\": [\"cli\"]\n}\n"));
}

TEST(BootstrapSeal, RefusedProjectIDs) {
  // The first character must be a lower-case letter or a digit; ".", "_" and "-" are allowed only
  // after it. Capitals, spaces and the empty id are refused as well.
  for (const std::string id : {".a", "_a", "-a", "Demo", "de mo", ""}) {
    const Built built = build(exampleInputs(), id);
    EXPECT_FALSE(built.seal) << id;
    // One finding without a path: the id is refused for itself, not as a fault of either file.
    ASSERT_EQ(built.findings.size(), 1u) << id;
    EXPECT_EQ(built.findings[0], (WorkflowCheckFinding{"project_id_invalid", std::nullopt,
                                                       "project_id \"" + id +
                                                           "\"가 schema pattern ^[a-z0-9][a-z0-9._-]*$에 맞지 않는다"}));
  }
  // "$" also matches before a final line feed, which then lands raw inside both JSON strings.
  EXPECT_TRUE(validProjectID("demo\n"));
  // The pattern lets this id pass, so it is the strict JSON reading of the finished files that
  // stops the seal, with one finding for each file.
  const Built broken = build(exampleInputs(), "demo\n");
  EXPECT_FALSE(broken.seal);
  EXPECT_EQ(codes(broken.findings), (Codes{"not_json", "not_json"}));
  EXPECT_EQ(broken.findings[0].path, ".agent-workflow/project.yaml");
  EXPECT_EQ(broken.findings[1].path, ".agent-workflow/lock.yaml");
  EXPECT_TRUE(broken.findings[0].message.starts_with("strict JSON 문서가 아니다: ")) << broken.findings[0].message;
}

TEST(BootstrapSeal, SealOfThePacksOwnInputsPassesItsSchemas) {
  const Built built = build(bootstrap_test::packInputs(), "my-project");
  ASSERT_TRUE(built.seal) << built.findings.at(0).code << " " << built.findings.at(0).message;
  EXPECT_TRUE(check(bootstrap_test::packInputs(), built.seal->binding, built.seal->lock).empty());
}

TEST(BootstrapCheck, FindingsOfChangedFiles) {
  const Inputs inputs = exampleInputs();
  const Seal seal = exampleSeal();
  // Replaces the first match only. The text must contain it: on no match find() gives npos and
  // replace() throws std::out_of_range, so a change in the seal's layout fails loudly instead of
  // testing unchanged files.
  const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string name;
    std::string binding;
    std::string lock;
    Codes want;
  };
  // The release case searches up to the following "source" so that it hits the sources entry and
  // not the resolver's equal "1.0.0"; the lock then fits neither its own digest nor the inputs.
  // New spacing or member order gives no finding, because digests are taken over a canonical form.
  // A file that is not JSON or breaks its schema stops the cross-checks: the "binding_type": 1
  // case reports no binding_digest_mismatch, although the binding has changed too.
  const std::vector<Case> cases = {
      {"as built", seal.binding, seal.lock, {}},
      {"release changed", seal.binding, replaced(seal.lock, "\"1.0.0\",\n      \"source", "\"1.0.1\",\n      \"source"),
       {"lock_digest_mismatch", "release_version_mismatch"}},
      {"reindented", JSONIndent::pretty(JSONV::decode(seal.binding).value(), 3), JSONIndent::pretty(JSONV::decode(seal.lock).value()), {}},
      {"reordered", reversed(seal.binding), reversed(seal.lock), {}},
      {"project.yaml not JSON", "{", seal.lock, {"not_json"}},
      {"project.yaml breaks its schema", replaced(seal.binding, "\"binding_type\": \"project-binding\"", "\"binding_type\": 1"),
       seal.lock, {"schema:const"}},
      {"binding changed", replaced(seal.binding, "\"cli\"", "\"web\""), seal.lock, {"binding_digest_mismatch"}},
  };
  for (const Case& c : cases) EXPECT_EQ(codes(check(inputs, c.binding, c.lock)), c.want) << c.name;

  const auto notJSON = check(inputs, "", seal.lock);
  EXPECT_EQ(notJSON.at(0), (WorkflowCheckFinding{"not_json", ".agent-workflow/project.yaml",
                                                 "strict JSON 문서가 아니다: unexpected end of JSON input"}));
  const auto schema = check(inputs, replaced(seal.binding, "\"binding_type\": \"project-binding\"", "\"binding_type\": 1"), seal.lock);
  EXPECT_EQ(schema.at(0).message, "binding_type가 schema의 const를 만족하지 않는다");
  const auto release = check(inputs, seal.binding, replaced(seal.lock, "\"1.0.0\",\n      \"source", "\"1.0.1\",\n      \"source"));
  // The release finding is second, after lock_digest_mismatch.
  EXPECT_EQ(release.at(1), (WorkflowCheckFinding{"release_version_mismatch", ".agent-workflow/lock.yaml",
                                                 "sources 첫 항목의 release_version가 distribution manifest의 값과 다르다"}));
}

TEST(BootstrapCheck, DifferentAndAbsentProjectIDs) {
  const Inputs inputs = exampleInputs();
  const Seal a = build(inputs, "a").seal.value();
  const Seal b = build(inputs, "b").seal.value();
  // The lock of b is given the binding digest of a and a fresh lock_digest, so both digests agree
  // and the project_id is the only difference left to find.
  const std::string lock = resealedLock(b.lock, [&](JObject& o) { o.set("binding_digest", a.bindingDigest); });
  const auto findings = check(inputs, a.binding, lock);
  ASSERT_EQ(codes(findings), Codes{"project_id_mismatch"});
  EXPECT_EQ(findings[0], (WorkflowCheckFinding{"project_id_mismatch", ".agent-workflow/lock.yaml",
                                               "project_id가 다르다(project.yaml a, lock.yaml b)"}));

  // Without schemas an absent or non-string project_id reaches the comparison and shows as Python writes it.
  JObject binding = objectOf(a.binding);
  // The members are copied without project_id, leaving the rest of the binding as it was.
  JObject unnamed;
  for (const JMember& member : binding.members()) {
    if (member.key != "project_id") unnamed.set(member.key, member.value);
  }
  const std::string unnamedText = JSONIndent::pretty(unnamed);
  // The digest has to be that of the binding without its id; otherwise the missing id would not be
  // the only fault.
  const std::string lockOverUnnamed =
      resealedLock(a.lock, [&](JObject& o) { o.set("binding_digest", digest(unnamed).value()); });
  EXPECT_EQ(check(schemaless(), unnamedText, lockOverUnnamed).at(0).message, "project_id가 다르다(project.yaml None, lock.yaml a)");
  // The lock is sealed afresh with the number 7 as its id, so the digests hold and the type of the
  // id is all that differs.
  const std::string numbered = resealedLock(a.lock, [&](JObject& o) { o.set("project_id", JV::number("7")); });
  EXPECT_EQ(codes(check(schemaless(), a.binding, numbered)), (Codes{"project_id_mismatch"}));
  EXPECT_EQ(check(schemaless(), a.binding, numbered).at(0).message, "project_id가 다르다(project.yaml a, lock.yaml 7)");
}

TEST(BootstrapCheck, DocumentsTheSchemaLetsThroughStillStopTheCrossChecks) {
  // Two arrays: each file is "not_json" after its own schema findings, and nothing is cross-checked.
  const auto arrays = check(schemaless(), "[]", "[]");
  EXPECT_EQ(arrays, (std::vector<WorkflowCheckFinding>{
                        {"not_json", ".agent-workflow/project.yaml", "strict JSON 문서가 아니다: not a JSON object"},
                        {"not_json", ".agent-workflow/lock.yaml", "strict JSON 문서가 아니다: not a JSON object"}}));
  // With schemas each file gives two findings, its schema fault first and then not_json, and
  // project.yaml comes before lock.yaml.
  EXPECT_EQ(codes(check(exampleInputs(), "[]", "[]")), (Codes{"schema:type", "not_json", "schema:type", "not_json"}));
  // "$" stands for the document's root, where there is no member name to give.
  EXPECT_EQ(check(exampleInputs(), "[]", "{}").at(0).message, "$가 schema의 type를 만족하지 않는다");
}

TEST(BootstrapCheck, NonIntegerNumbersHaveNoDigestAndEmptySourcesPassSilently) {
  const Seal seal = exampleSeal();
  JObject binding = objectOf(seal.binding);
  // Canonical JSON takes integers only, so a document holding 1.5 has no digest. This is reported
  // as not_json against the file, in place of a digest mismatch.
  binding.set("extra", JV::number("1.5"));
  const auto fractional = check(schemaless(), JSONIndent::pretty(binding), seal.lock);
  EXPECT_EQ(fractional, (std::vector<WorkflowCheckFinding>{
                            {"not_json", ".agent-workflow/project.yaml", "canonical json: non-integer number"}}));
  // With no first source there is nothing to compare with the distribution's three values, and
  // those comparisons are passed over. The fresh lock_digest keeps the rest of the lock in
  // agreement, so no finding is left.
  const std::string lock = resealedLock(seal.lock, [](JObject& o) { o.set("sources", JArray{}); });
  EXPECT_TRUE(check(schemaless(), seal.binding, lock).empty());
  JObject fractionalLock = objectOf(seal.lock);
  // The spelling decides, not the value: 2.0 is a whole number but is written as a fraction, so
  // the lock has no digest either.
  fractionalLock.set("resources", JArray{JV::number("2.0")});
  EXPECT_EQ(codes(check(schemaless(), seal.binding, JSONIndent::pretty(fractionalLock))), (Codes{"not_json"}));
}

}  // namespace
}  // namespace quv::workflow
