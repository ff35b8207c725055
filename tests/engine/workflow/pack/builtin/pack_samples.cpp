/*
 * Builds sample documents as JSON text: an issue contract, the fields of a goal issue, the binding
 * and lock files and an initialization record. The texts are put together from literals, with the
 * variable values set in between, so layout and key order are exactly as written here. A further
 * function takes a decoded value and returns a copy changed at one place, which turns a good
 * sample into a faulty one.
 */
#include "pack_samples.h"

#include <charconv>

#include "engine/workflow/json/json_indent.h"

namespace quv::workflow::test {

namespace {

// Returns the text as a complete JSON string, quotes included, so callers must not add their own.
std::string q(std::string_view text) { return JSONIndent::encodeString(text); }

// The separator stands only between items: cli and desktop with ", " give "cli", "desktop", and an
// empty list gives empty text, which leaves valid empty brackets in the binding file.
std::string list(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? std::string(separator) : "") + q(items[i]);
  return out;
}

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// Written without spaces and with the keys of every object in alphabetical order; keep both when
// adding a member. The number becomes a string, so 7 gives "issue_id":"7". The agent is inserted
// without escaping and must therefore hold no quote, backslash or control character.
std::string goalContract(int n, std::string_view agent) {
  const std::string ac1 = R"({"evidence":["readback"],"id":"AC-1","statement":"README.md의 목표를 이루는 작업마다 검증 가능한 완료 조건을 가진 Issue가 있다","verification":"Issue 목록 확인"})";
  const std::string ac2 = R"({"evidence":["readback"],"id":"AC-2","statement":"작업 Issue들의 순서와 의존 관계가 이 Issue에 적혀 있다","verification":"이 Issue의 노트 확인"})";
  return "{\"acceptance_criteria\":[" + ac1 + "," + ac2 + "]," +
         R"("classification":{"components":["core"],"primary_component":"core","quality_attributes":["maintainability"],"rule_id":"TYPE-02","status":"proposed","type":"feature"},)"
         R"("contract_metadata":{"execution_authority_inherited":false,"predecessor_revision":null,"revision_kind":"baseline","semantic_revision":"r1","source_provenance":["issue-contract-schema@1.2.0"],"stale_bindings":[],"status":"candidate"},)"
         R"("evidence":{"policy":"standard","required_types":["readback"],"state":"required"},)"
         R"("governance":{"approval_policy":"standard","change_control":false,"human_decisions":[{"decision":"목표와 작업 순서는 사람이 확인한다","owner":"human-review","state":"pending"}]},)"
         "\"issue_id\":\"" + std::to_string(n) + "\"," +
         R"("planning":{"priority":"p1","release_path":"normal","risk_level":"low","severity":"moderate"},)"
         R"("relations":{"blocks":[],"depends_on":[],"parent":null,"related":[]},)"
         R"("schema_version":"1.2.0",)"
         R"("scope":{"exclude":["각 작업의 구현"],"include":["목표를 검증 가능한 작업 Issue로 나누기","작업 순서와 의존 관계 정하기"]},)"
         R"("taxonomy_version":"1.0.0","template_profile":"feature-change",)"
         R"("title":"[Feature] core: README의 프로젝트 목표를 첫 작업 Issue들로 나눈다",)"
         "\"workflow\":{\"blocked_reason\":null,\"owner\":\"agent::" + std::string(agent) + "\",\"state\":\"draft\"}}";
}

// The goal is joined to its lead-in before encoding, so quotes and line feeds in it are escaped
// and it may be any text. The raw strings need their own delimiter because the content has a
// closing parenthesis right before a quote, which would end a plain raw string.
std::string goalFields(std::string_view goal) {
  return R"j({"fields":{"acceptance_criteria":"AC-1: 작업마다 완료 조건을 가진 Issue가 있다. AC-2: 순서와 의존 관계가 이 Issue에 적혀 있다.",)j"
         R"j("excluded_scope":"각 작업의 구현(나눈 Issue에서 한다)",)j"
         R"j("expected_outcome":"README.md의 목표를 이루는 첫 작업들이 각각 Issue로 열리고 순서가 정해진다.",)j"
         R"j("included_scope":"목표를 검증 가능한 작업 Issue로 나누기, 작업 순서와 의존 관계 정하기",)j"
         "\"problem\":" + q("프로젝트를 만들었지만 목표가 아직 작업 단위로 나뉘지 않았다. 목표: " + std::string(goal)) +
         R"j(},"issue_type":"feature"})j";
}

// Follows a path of keys and array indexes parted by slashes and rebuilds every level on the way,
// leaving the input as it was. Without a replacement the target is removed: {"a":[1,2,3]} with
// "a/1" becomes {"a":[1,3]}. Whatever the path passes through must be an array or an object, and a
// key that contains a slash cannot be reached.
JV edited(const JV& value, std::string_view path, std::optional<JV> replacement) {
  const std::size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  // Kept apart from an empty rest, because "a/" still has a step to go: the member with the empty
  // name below a.
  const bool last = slash == std::string_view::npos;
  if (const JArray* array = value.array(); array != nullptr) {
    std::size_t index = 0;
    // A step that is no number leaves the index at 0 and so means the first element. An index past
    // the end matches nothing and the array comes back unchanged.
    std::from_chars(head.data(), head.data() + head.size(), index);
    JArray out;
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (i != index) {
        out.push_back((*array)[i]);
      } else if (!last) {
        out.push_back(edited((*array)[i], rest, replacement));
      } else if (replacement) {
        out.push_back(*replacement);
      }
    }
    return JV(std::move(out));
  }
  JObject out;
  bool found = false;
  for (const auto& member : value.object()->members()) {
    if (member.key != head) {
      out.set(member.key, member.value);
      continue;
    }
    found = true;
    if (!last) {
      out.set(member.key, edited(member.value, rest, replacement));
    } else if (replacement) {
      out.set(member.key, *replacement);
    }
  }
  // A missing key is added only as the last step of the path. A missing key further up is not
  // created, so the copy then equals the input.
  if (!found && last && replacement) out.set(std::string(head), *replacement);
  return JV(std::move(out));
}

// The project id and the digest go in as they are and must need no escaping, while the consumers
// are encoded. The indentation and the closing line feed are part of the sample, so changing them
// changes any digest taken over the text.
std::string bindingFile(const SealValues& v) {
  return "{\n"
         "  \"binding_type\": \"project-binding\",\n"
         "  \"project_id\": \"" + v.projectID + "\",\n"
         "  \"sources\": [\n"
         "    {\n"
         "      \"scope_class\": \"project\",\n"
         "      \"source_id\": \"workflow\",\n"
         "      \"selector\": {\"kind\": \"manifest-digest\", \"value\": \"" + v.distributionDigest + "\"}\n"
         "    }\n"
         "  ],\n"
         "  \"consumers\": [" + list(v.consumers, ", ") + "]\n"
         "}\n";
}

// Both digests are taken from the given values and not computed here, so the caller must supply
// ones that fit. Made from the same values as the binding file, it carries the same project id and
// distribution digest.
std::string lockFile(const SealValues& v) {
  return "{\n"
         "  \"lock_type\": \"resolved-project-lock\",\n"
         "  \"project_id\": \"" + v.projectID + "\",\n"
         "  \"binding_digest\": \"" + v.bindingDigest + "\",\n"
         "  \"resolver\": {\"id\": \"bootstrap\", \"version\": \"1.0.0\"},\n"
         "  \"sources\": [\n"
         "    {\n"
         "      \"scope_class\": \"project\",\n"
         "      \"source_id\": \"workflow\",\n"
         "      \"release_version\": \"" + v.releaseVersion + "\",\n"
         "      \"source_revision\": \"" + v.sourceRevision + "\",\n"
         "      \"manifest_digest\": \"" + v.distributionDigest + "\"\n"
         "    }\n"
         "  ],\n"
         "  \"resources\": [],\n"
         "  \"lock_digest\": \"" + v.lockDigest + "\"\n"
         "}\n";
}

// Nothing checks that the given values fit together, so records with contradictory states can be
// made as well. The sealed flag sets the presence of binding and lock alike; a record with only
// one of them has to be made with edited.
std::string initRecord(const RecordValues& v) {
  // The mode alone decides the copy part: copy-into-existing-target gives performed true with
  // copy-template-tree, and any other mode gives false with already-materialized.
  const bool copy = v.mode == "copy-into-existing-target";
  return R"({"record_type":"target-project-initialization","version":"1.0.0","mode":)" + q(v.mode) +
         R"(,"target":{"repository_identity":"gitlab.example/team/demo","initial_revision":"4b825dc642cb6eb9a060e54bf8d69288fbee4904"},)"
         R"("template":{"template_id":"quv-workflow@1.0.0","revision":"26082b19fa3e210a850223e82463068a56569065","qualification_state":"passed"},)"
         R"("selection":{"platform":"gitlab","execution_variant":"T3","consumers":["cli","desktop"],"runtime":true,"development":true,"tools":false},)"
         R"("authorization":)" + q(v.authorization) +
         R"(,"rollback_revision":"4b825dc642cb6eb9a060e54bf8d69288fbee4904",)"
         R"("copy":{"performed":)" + flag(copy) + R"(,"strategy":)" + q(copy ? "copy-template-tree" : "already-materialized") +
         R"(,"template_git_metadata_copied":false,"destructive_delete":false,"unexpected_overwrite":false},)"
         R"("bootstrap":{"execution":)" + q(v.execution) + R"(,"project_binding_present":)" + flag(v.sealed) +
         R"(,"resolved_lock_present":)" + flag(v.sealed) +
         R"(},"operational_qualification":"not-run","release":"not-run","deployment":"not-run","state":)" + q(v.state) + "}";
}

}  // namespace quv::workflow::test
