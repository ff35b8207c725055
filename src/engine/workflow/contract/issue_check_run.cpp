/*
 * Produces three results in a fixed order: schema, contract, authoring. The contract bytes are
 * turned into one JSON instance that both the schema and the contract validator judge; when that
 * fails, both are blocked, each under its own code where the two differ. The authoring result
 * depends only on the fields input, so trouble with the contract does not keep it from running.
 * Every path has to return a result for each validator, even for one that did not run.
 */
#include "engine/workflow/contract/issue_check_run.h"

#include "engine/base/text.h"
#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/contract/issue_authoring_check.h"
#include "engine/workflow/contract/issue_check_finding.h"
#include "engine/workflow/contract/validate_contract.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow::IssueCheck {
namespace {

using Status = WorkflowCheckResult::Status;

WorkflowCheckResult one(std::string_view validator, Status status, WorkflowCheckFinding finding) {
  return {std::string(validator), status, {std::move(finding)}};
}

// The schema and contract results when no instance could be had.
std::vector<WorkflowCheckResult> bothBlocked(WorkflowCheckFinding schema, WorkflowCheckFinding contract) {
  return {one(schemaValidator, Status::blocked, std::move(schema)),
          one(contractValidator, Status::blocked, std::move(contract))};
}

std::vector<WorkflowCheckResult> contractResults(const IssueCheckSources& sources, const IssueCheckInput& input) {
  // A read error reported by the caller comes first, so contract bytes given along with it are not
  // looked at.
  if (input.contractError)
    return bothBlocked(finding("unreadable_instance", *input.contractError), finding("invalid_json", *input.contractError));
  // An absent contract without a read error is judged as empty text, which does not decode as
  // JSON.
  const std::string_view bytes = input.contract ? std::string_view(*input.contract) : std::string_view();
  auto parsed = JSONV::decode(bytes);
  JV instance;
  // The bytes are tried as plain JSON first and searched for a marked contract only when that
  // fails. A JSON document whose strings happen to contain the start marker is therefore still
  // read as JSON.
  if (parsed) {
    instance = std::move(*parsed);
  } else if (!ContractFile::contains(bytes, ContractFile::startMarker)) {
    // Without a start marker the decoder's error is the useful one to report, as there is no
    // embedded contract to extract.
    const std::string& error = parsed.error().describe();
    return bothBlocked(finding("malformed_instance", error), finding("invalid_json", error));
  } else {
    // Bad UTF-8 is repaired only on this path, so a stray byte in the text around the contract
    // does not by itself keep the contract from being extracted. Plain JSON has already been given
    // to the decoder unrepaired.
    const std::string body = text::isValidUTF8(bytes) ? std::string(bytes) : text::repairUTF8(bytes);
    auto extracted = ContractFile::extract(body);
    if (!extracted) {
      const ContractFailure& failure = extracted.error();
      return bothBlocked(finding(failure.code, failure.detail), finding(failure.code, failure.detail));
    }
    instance = JV(std::move(*extracted));
  }
  const std::optional<std::string_view> session =
      input.sessionAgent ? std::optional<std::string_view>(*input.sessionAgent) : std::nullopt;
  WorkflowCheckResult schema = validateSchema(sources, instance);
  return {std::move(schema), validateContract(sources, instance, session)};
}

WorkflowCheckResult authoringResult(const IssueCheckSources& sources, const IssueCheckInput& input) {
  // Fields that were not given are no fault, so the validator reports notRun, apart from the
  // blocked result for fields that were given but could not be read.
  if (!input.hasFields)
    return one(authoringValidator, Status::notRun,
               {"fields_not_given", std::nullopt, "--fields(작성 필드 문서)가 없어 실행하지 않았다"});
  if (input.fieldsError)
    return one(authoringValidator, Status::blocked,
               finding("unreadable_document:" + input.fieldsError->errorClass, input.fieldsError->message));
  return validateAuthoringDocument(sources, input.fields ? std::string_view(*input.fields) : std::string_view());
}

}  // namespace

std::vector<WorkflowCheckResult> run(const IssueCheckSources& sources, const IssueCheckInput& input) {
  std::vector<WorkflowCheckResult> results = contractResults(sources, input);
  results.push_back(authoringResult(sources, input));
  return results;
}

// The contract chooses its own schema by the version it declares. A missing or unknown version is
// a fault of the contract and fails; a schema that cannot be loaded is a fault of the rules and
// blocks.
WorkflowCheckResult validateSchema(const IssueCheckSources& sources, const JV& instance) {
  const JObject* object = instance.object();
  const JV* declared = object ? (*object)["schema_version"] : nullptr;
  // A version holding null counts as not declared, the same as an absent one, and so does an
  // instance that is no object.
  if (!declared || declared->isNull())
    return one(schemaValidator, Status::failed, finding("missing_declared_schema_version", ""));
  const std::string version = declared->string() ? *declared->string() : std::string();
  const auto entry = sources.schemas.find(version);
  if (entry == sources.schemas.end()) {
    // The code shows a string as it stands and other values by their repr, so a version written as
    // the number 1.2 appears as 1.2 after the colon.
    const std::string shown = declared->string() ? *declared->string() : JSONV::repr(*declared);
    return one(schemaValidator, Status::failed, finding("unknown_declared_schema_version:" + shown, ""));
  }
  auto schema = loadSchema(sources, entry->second);
  // The error side already holds a finished blocked result, which is passed on as it is.
  if (!schema) return std::move(schema).error();
  WorkflowCheckResult result{std::string(schemaValidator), Status::passed, {}};
  // Every violation becomes a finding with its own path, and the status turns to failed only if at
  // least one was found.
  for (const auto& violation : schema->validate(instance))
    result.findings.push_back({"schema:" + violation.keyword, violation.pathString(), violation.message});
  if (!result.findings.empty()) result.status = Status::failed;
  return result;
}

std::expected<JSchema, WorkflowCheckResult> loadSchema(const IssueCheckSources& sources, std::string_view path) {
  // Each failure below is wrapped as a whole check result, so a caller can return it without
  // knowing which step went wrong.
  auto blocked = [](std::string_view code, std::string detail) {
    return std::unexpected(one(schemaValidator, Status::blocked, finding(code, detail)));
  };
  const std::string name(path);
  const std::optional<std::string> bytes = sources.read ? sources.read(path) : std::nullopt;
  if (!bytes) return blocked("missing_schema_file", name);
  const auto document = JSONV::decode(*bytes);
  if (!document) return blocked("malformed_schema", name + ": " + document.error().describe());
  auto schema = JSchema::make(*document);
  if (!schema) {
    const JSchemaError& error = schema.error();
    // A keyword the schema kit does not support gets its own code with the keyword in it, because
    // the schema may be valid and yet impossible to apply here; other faults mean that the schema
    // itself is invalid.
    if (error.kind == JSchemaError::Kind::unsupported)
      return blocked("unsupported_schema_keyword:" + error.keyword, name + " " + error.path + " " + error.detail);
    return blocked("invalid_schema", name + ": " + error.description());
  }
  return std::move(*schema);
}

}  // namespace quv::workflow::IssueCheck
