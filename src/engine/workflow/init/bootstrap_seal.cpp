/*
 * Builds the texts of the two seal files and checks such a pair against the inputs. build makes
 * each file twice, as a document to take the digest from and as text in a fixed layout, and then
 * runs check on the texts. check decodes and validates each file by itself and cross-checks the
 * pair only when both are accepted. The digests run one way: the lock names the binding's digest,
 * and its own digest covers the rest of the lock, that name included. projectID and
 * resolveProjectID supply the id that build is given.
 */
#include "engine/workflow/init/bootstrap_seal.h"

#include "engine/base/sha256.h"
#include "engine/base/text.h"
#include "engine/workflow/contract/issue_audit_canonical.h"
#include "engine/workflow/init/bootstrap_patterns.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow::WorkflowBootstrap {
namespace {

using Status = WorkflowCheckResult::Status;

// Gives the inside of a JSON array: "api" and "web" become "api", "web" with their quotes, and an
// empty list becomes an empty text. Nothing is escaped.
std::string quoted(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    if (!out.empty()) out += ", ";
    out += '"' + text + '"';
  }
  return out;
}

// project.yaml in its fixed layout; the values go in unescaped, as their forms hold nothing JSON escapes.
std::string bindingText(const Inputs& inputs, std::string_view id) {
  std::string out;
  out += "{\n";
  out += "  \"binding_type\": \"project-binding\",\n";
  out += "  \"project_id\": \"" + std::string(id) + "\",\n";
  out += "  \"sources\": [\n";
  out += "    {\n";
  out += "      \"scope_class\": \"project\",\n";
  out += "      \"source_id\": \"workflow\",\n";
  out += "      \"selector\": {\"kind\": \"manifest-digest\", \"value\": \"" + inputs.distributionDigest + "\"}\n";
  out += "    }\n";
  out += "  ],\n";
  out += "  \"consumers\": [" + quoted(inputs.consumers) + "]\n";
  out += "}\n";
  return out;
}

// lock.yaml in its fixed layout, with the members of lockDocument and lock_digest as the last one.
// Values go in unescaped here too.
std::string lockText(const Inputs& inputs, std::string_view id, std::string_view bindingDigest,
                     std::string_view lockDigest) {
  std::string out;
  out += "{\n";
  out += "  \"lock_type\": \"resolved-project-lock\",\n";
  out += "  \"project_id\": \"" + std::string(id) + "\",\n";
  out += "  \"binding_digest\": \"" + std::string(bindingDigest) + "\",\n";
  out += "  \"resolver\": {\"id\": \"bootstrap\", \"version\": \"1.0.0\"},\n";
  out += "  \"sources\": [\n";
  out += "    {\n";
  out += "      \"scope_class\": \"project\",\n";
  out += "      \"source_id\": \"workflow\",\n";
  out += "      \"release_version\": \"" + inputs.releaseVersion + "\",\n";
  out += "      \"source_revision\": \"" + inputs.sourceRevision + "\",\n";
  out += "      \"manifest_digest\": \"" + inputs.distributionDigest + "\"\n";
  out += "    }\n";
  out += "  ],\n";
  out += "  \"resources\": [],\n";
  out += "  \"lock_digest\": \"" + std::string(lockDigest) + "\"\n";
  out += "}\n";
  return out;
}

JArray strings(const std::vector<std::string>& texts) {
  JArray out;
  out.reserve(texts.size());
  for (const std::string& text : texts) out.emplace_back(text);
  return out;
}

// The same members and values as bindingText, as a document. The digest is taken from this one,
// but check takes it from the decoded text, so a member changed in only one of the two makes build
// fail. Spacing and line breaks in the text do not matter to the digest.
JObject bindingDocument(const Inputs& inputs, std::string_view id) {
  JObject selector = obj({{"kind", "manifest-digest"}, {"value", inputs.distributionDigest}});
  JObject source = obj({{"scope_class", "project"}, {"source_id", "workflow"}, {"selector", std::move(selector)}});
  return obj({{"binding_type", "project-binding"},
              {"project_id", id},
              {"sources", JArray{JV(std::move(source))}},
              {"consumers", strings(inputs.consumers)}});
}

// The lock without lock_digest, since a digest cannot cover itself; crossCheck leaves the same
// member out before it compares. The rest must match lockText member for member.
JObject lockDocument(const Inputs& inputs, std::string_view id, std::string_view bindingDigest) {
  JObject source = obj({{"scope_class", "project"},
                        {"source_id", "workflow"},
                        {"release_version", inputs.releaseVersion},
                        {"source_revision", inputs.sourceRevision},
                        {"manifest_digest", inputs.distributionDigest}});
  return obj({{"lock_type", "resolved-project-lock"},
              {"project_id", id},
              {"binding_digest", bindingDigest},
              {"resolver", obj({{"id", "bootstrap"}, {"version", "1.0.0"}})},
              {"sources", JArray{JV(std::move(source))}},
              {"resources", JArray{}}});
}

// Without a path the finding concerns no file, as with a refused project_id.
WorkflowCheckFinding finding(std::string_view code, std::optional<std::string_view> path, std::string message) {
  return {std::string(code), path ? std::optional<std::string>(*path) : std::nullopt, std::move(message)};
}

// One seal file decoded and validated; the document when it is an object that its schema accepts.
std::optional<JObject> parse(std::string_view bytes, std::string_view path, const std::optional<JSchema>& schema,
                             std::vector<WorkflowCheckFinding>& findings) {
  auto decoded = JSONV::decode(bytes);
  if (!decoded) {
    findings.push_back(finding(codeNotJSON, path, "strict JSON 문서가 아니다: " + decoded.error().description));
    return std::nullopt;
  }
  bool accepted = true;
  // Without a schema only the JSON and object tests apply. Each schema fault becomes its own
  // finding with the keyword in its code, so a failed "required" ends in ":required".
  if (schema) {
    for (const JSchemaFinding& found : schema->validate(*decoded)) {
      std::string where = found.pathString();
      // An empty path stands for the document itself.
      if (where.empty()) where = "(문서)";
      findings.push_back(finding(std::string(codeSchema) + ":" + found.keyword, path,
                                 where + "가 schema의 " + found.keyword + "를 만족하지 않는다"));
      accepted = false;
    }
  }
  const JObject* object = decoded->object();
  if (object == nullptr) {
    // A schema that lets a non-object through must not let the pair pass unchecked.
    findings.push_back(finding(codeNotJSON, path, "strict JSON 문서가 아니다: not a JSON object"));
    return std::nullopt;
  }
  // A rejected document is held back, so crossCheck does not run on members the schema has already
  // faulted.
  if (!accepted) return std::nullopt;
  return std::move(*object);
}

// False for an absent member and for one that is not a string, so crossCheck reports both as a
// mismatch.
bool isString(const JV* value, std::string_view expected) {
  return value != nullptr && value->string() != nullptr && *value->string() == expected;
}

// For messages only: a string without quotes, "None" for an absent member, and the repr of
// anything else.
std::string shown(const JV* value) {
  if (value == nullptr) return "None";
  if (const std::string* text = value->string()) return *text;
  return JSONV::repr(*value);
}

// Compares what the lock claims with what the binding and the inputs give. The comparisons do not
// stop at the first fault, so one call can report a wrong digest, a wrong release and differing
// ids together.
void crossCheck(const Inputs& inputs, const JObject& binding, const JObject& lock,
                std::vector<WorkflowCheckFinding>& findings) {
  // digest gives nothing only when the document holds a non-integer number such as 1.5, so that
  // case gets its own message instead of a mismatch.
  if (const auto bindingDigest = digest(binding); !bindingDigest) {
    findings.push_back(finding(codeNotJSON, bindingPath, "canonical json: non-integer number"));
  } else if (!isString(lock["binding_digest"], *bindingDigest)) {
    findings.push_back(finding(codeBindingDigest, lockPath, "binding_digest가 project.yaml의 canonical digest와 다르다"));
  }

  // Rebuilds the document that lock_digest was taken over: each member of the lock except
  // lock_digest itself, with any unexpected member included and so changing the digest.
  JObject unsealed;
  for (const JMember& member : lock.members()) {
    if (member.key != "lock_digest") unsealed.set(member.key, member.value);
  }
  if (const auto lockDigest = digest(unsealed); !lockDigest) {
    findings.push_back(finding(codeNotJSON, lockPath, "canonical json: non-integer number"));
  } else if (!isString(lock["lock_digest"], *lockDigest)) {
    findings.push_back(finding(codeLockDigest, lockPath, "lock_digest가 lock_digest를 뺀 문서의 canonical digest와 다르다"));
  }

  const JV* sources = lock["sources"];
  const JObject* first = nullptr;
  if (sources != nullptr && sources->array() != nullptr && !sources->array()->empty()) {
    // Only the first source is compared with the inputs, the one entry that lockText writes.
    // `first` stays null when there is no such object, and the three comparisons are then left
    // out.
    first = sources->array()->front().object();
  }
  if (first != nullptr) {
    // `expected` refers to the strings in `inputs` without copying them; they outlive this table.
    const struct {
      std::string_view member;
      const std::string& expected;
      std::string_view code;
    } pinned[] = {
        {"manifest_digest", inputs.distributionDigest, codeManifest},
        {"source_revision", inputs.sourceRevision, codeRevision},
        {"release_version", inputs.releaseVersion, codeRelease},
    };
    for (const auto& [member, expected, code] : pinned) {
      if (isString((*first)[member], expected)) continue;
      findings.push_back(finding(code, lockPath,
                                 "sources 첫 항목의 " + std::string(member) + "가 distribution manifest의 값과 다르다"));
    }
  }

  const JV* bindingID = binding["project_id"];
  const JV* lockID = lock["project_id"];
  // Two absent ids count as the same, but one absent and one present do not. Values are compared
  // whole, so the string "1" differs from the number 1.
  const bool same = (bindingID == nullptr && lockID == nullptr) ||
                    (bindingID != nullptr && lockID != nullptr && *bindingID == *lockID);
  if (!same) {
    findings.push_back(finding(codeProjectIDs, lockPath,
                               "project_id가 다르다(project.yaml " + shown(bindingID) + ", lock.yaml " +
                                   shown(lockID) + ")"));
  }
}

// Whether every number inside the value is an integer. A list rather than recursion: documents may nest as
// deep as the parser allows.
bool integersOnly(const JV& value) {
  // Holds pointers into `value`, so nothing is copied. The order of visits does not matter, as one
  // non-integer anywhere settles the answer.
  std::vector<const JV*> pending{&value};
  while (!pending.empty()) {
    const JV* next = pending.back();
    pending.pop_back();
    if (const JNumber* number = next->number(); number != nullptr && !number->isInt()) return false;
    if (const JArray* elements = next->array()) {
      for (const JV& element : *elements) pending.push_back(&element);
    } else if (const JObject* object = next->object()) {
      for (const JMember& member : object->members()) pending.push_back(&member.value);
    }
  }
  return true;
}

// Shown in the refusal messages only; the test itself uses kProjectIDPattern, so the two must
// change together.
constexpr std::string_view kProjectIDRule = "^[a-z0-9][a-z0-9._-]*$";

}  // namespace

bool validProjectID(std::string_view text) { return matches(kProjectIDPattern, text); }

// Takes the last non-empty piece, so a trailing slash does no harm: "Group/Sub/My-App/" gives
// "my-app". An empty path gives an empty id with ok false, as the pattern needs at least one
// character. The id is returned even when it is not ok, so that the caller can show it.
DerivedProjectID projectID(std::string_view gitlabPath) {
  std::string_view last;
  for (std::string_view rest = gitlabPath; !rest.empty();) {
    const std::size_t slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) last = piece;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  DerivedProjectID derived;
  derived.id = text::lowercased(last);
  derived.ok = validProjectID(derived.id);
  return derived;
}

// A given flag decides alone: a malformed one, an empty one included, is refused and not replaced
// by the id from the GitLab path. A refusal carries an empty id and a blocked result with one
// finding.
ResolvedProjectID resolveProjectID(const std::optional<std::string>& flag, std::string_view gitlabProject) {
  const auto refuse = [](std::string message) {
    return ResolvedProjectID{{}, {"project-id", Status::blocked, {finding(codeProjectID, std::nullopt, std::move(message))}}};
  };
  if (flag) {
    if (validProjectID(*flag)) return {*flag, {"project-id", Status::passed, {}}};
    return refuse("--project-id " + JSchema::goQuote(*flag) + "가 " + std::string(kProjectIDRule) + "에 맞지 않는다");
  }
  DerivedProjectID derived = projectID(gitlabProject);
  if (derived.ok) return {std::move(derived.id), {"project-id", Status::passed, {}}};
  return refuse("GitLab 프로젝트 경로의 마지막 조각을 소문자로 바꾼 " + JSchema::goQuote(derived.id) + "가 " +
                std::string(kProjectIDRule) + "에 맞지 않는다. project_id로 준다");
}

Built build(const Inputs& inputs, std::string_view projectID) {
  // Tested before anything is built, because the id goes into both texts unescaped.
  if (!validProjectID(projectID)) {
    return {std::nullopt,
            {finding(codeProjectID, std::nullopt,
                     "project_id " + JSchema::goQuote(projectID) + "가 schema pattern " + std::string(kProjectIDRule) +
                         "에 맞지 않는다")}};
  }
  // The documents are made of integers and texts only, so both always have a digest.
  const std::string bindingDigest = digest(bindingDocument(inputs, projectID)).value_or("");
  // Needs the binding digest first, as the lock names it and this digest covers that name. A
  // change in project.yaml therefore changes both digests.
  const std::string lockDigest = digest(lockDocument(inputs, projectID, bindingDigest)).value_or("");
  Seal seal{std::string(projectID), bindingText(inputs, projectID),
            lockText(inputs, projectID, bindingDigest, lockDigest), bindingDigest, lockDigest};
  // The texts go through the same check the gate uses, so a returned seal has already passed it
  // for these inputs. This also catches an id such as "demo" with a line feed at its end: it
  // passes the pattern, but the raw line feed makes the JSON invalid, and findings come back in
  // place of a seal.
  std::vector<WorkflowCheckFinding> findings = check(inputs, seal.binding, seal.lock);
  if (!findings.empty()) return {std::nullopt, std::move(findings)};
  return {std::move(seal), {}};
}

// Both files are parsed before anything is decided, so faults in each are reported in one call. An
// empty result means both were accepted and agree with each other and the inputs.
std::vector<WorkflowCheckFinding> check(const Inputs& inputs, std::string_view binding, std::string_view lock) {
  std::vector<WorkflowCheckFinding> findings;
  const std::optional<JObject> bindingDoc = parse(binding, bindingPath, inputs.bindingSchema, findings);
  const std::optional<JObject> lockDoc = parse(lock, lockPath, inputs.lockSchema, findings);
  if (bindingDoc && lockDoc) crossCheck(inputs, *bindingDoc, *lockDoc, findings);
  return findings;
}

// Returns the value unchanged, or nothing when a non-integer number sits at any depth.
std::optional<JV> plain(const JV& value) {
  if (!integersOnly(value)) return std::nullopt;
  return value;
}

// Takes the pairs by value so that keys and values can be moved into the object, one after another
// in the order given.
JObject obj(std::vector<std::pair<std::string, JV>> members) {
  JObject out;
  out.reserve(members.size());
  for (auto& [key, value] : members) out.set(std::move(key), std::move(value));
  return out;
}

std::optional<std::string> digest(const JV& value) {
  // Tested before canonicalJSON is called, so that it is given integers only. crossCheck turns the
  // empty result into a finding.
  if (!integersOnly(value)) return std::nullopt;
  return SHA256::digestText(IssueAudit::canonicalJSON(value));
}

}  // namespace quv::workflow::WorkflowBootstrap
