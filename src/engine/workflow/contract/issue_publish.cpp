/*
 * Renders an issue body from a contract and its fields, and checks a finished body by reading both
 * back out of it. draft passes its own output to validate, so a generated body and a hand-edited
 * one meet the same checks. validate recovers the contract, its type, the template and then the
 * fields; a problem on that path becomes a blocked result instead of ending the run. Templates and
 * rules come from the same sources unless the caller supplies a template reader.
 */
#include "engine/workflow/contract/issue_publish.h"

#include <algorithm>

#include "engine/base/go_quote.h"
#include "engine/base/text.h"
#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/contract/issue_check_run.h"
#include "engine/workflow/contract/issue_draft.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::IssuePublish {
namespace {

using Status = WorkflowCheckResult::Status;

constexpr std::string_view kNotFollowed = "body_does_not_follow_template";

WorkflowCheckResult result(std::string_view validator, Status status, std::vector<WorkflowCheckFinding> findings) {
  return {std::string(validator), status, std::move(findings)};
}

WorkflowCheckFinding plain(std::string_view code, std::optional<std::string> path, std::string message) {
  return {std::string(code), std::move(path), std::move(message)};
}

// The body's fields, or the body problem that stopped reading them.
struct BodyFields {
  // May be filled even when problem is set, for example when the type was read but its template
  // was not found; fields stays empty in that case.
  std::string type;
  std::vector<IssueField> fields;
  std::optional<std::string> problem;
};

// Each step needs the one before it: the contract gives the type, the type selects the template,
// and the template knows which headings to parse. The first step that fails sets problem and ends
// the reading.
BodyFields readBody(const IssuePublishInput& input, const std::expected<JObject, ContractFailure>& contract) {
  BodyFields out;
  if (!contract) {
    std::string problem = "본문에서 계약을 꺼내지 못해 Issue 종류를 모른다: " + contract.error().code;
    if (!contract.error().detail.empty()) problem += ": " + contract.error().detail;
    out.problem = std::move(problem);
    return out;
  }
  out.type = IssueDraft::contractType(*contract);
  if (out.type.empty()) {
    out.problem = "계약에 classification.type이 없다";
    return out;
  }
  // An empty std::function throws when called, so the fallback reader is chosen before the call.
  auto found = input.templateFor ? input.templateFor(out.type) : templateReader(input.sources)(out.type);
  if (!found) {
    out.problem = found.error().message;
    return out;
  }
  auto parsed = found->parse(input.body);
  if (!parsed) {
    out.problem = parsed.error().message;
    return out;
  }
  out.fields = std::move(*parsed);
  return out;
}

}  // namespace

IssuePublishInput::TemplateReader templateReader(IssueCheckSources sources) {
  // The closure owns its copy of the sources, so it does not depend on the lifetime of the
  // caller's object. The template is read and parsed again on each call.
  return [sources = std::move(sources)](std::string_view type) -> std::expected<IssueTemplate, IssueDraftError> {
    // The type becomes part of a path, so separators and dots are refused: "bug" gives
    // ".gitlab/issue_templates/bug.md", while "../x" never reaches the reader.
    if (type.empty() || type.find_first_of("/\\.") != std::string_view::npos)
      return std::unexpected(IssueDraftError{"Issue 종류 " + text::goQuote(type) + "의 틀이 없다"});
    const std::string path = ".gitlab/issue_templates/" + std::string(type) + ".md";
    const auto bytes = sources.read ? sources.read(path) : std::nullopt;
    if (!bytes)
      return std::unexpected(IssueDraftError{"Issue 종류 " + text::goQuote(type) + "의 틀(" + path + ")이 팩에 없다"});
    return IssueTemplate::init(*bytes);
  };
}

Validation validate(const IssuePublishInput& input) {
  const auto contract = ContractFile::extract(input.body);
  const BodyFields body = readBody(input, contract);

  IssueCheckInput check;
  // The whole body is handed over, not the extracted contract, because run finds the block itself.
  // The contract checks therefore still run when the fields could not be read.
  check.contract = input.body;
  check.hasFields = true;
  if (body.problem) {
    // Sets fieldsError in place of fields, so run sees a document that was given but could not be
    // read. The authoring result is replaced below.
    check.fieldsError = IssueCheckInput::FieldsError{"OSError", *body.problem};
  } else {
    // The parsed fields are written back to JSON because run takes the fields document as text.
    check.fields = IssueDraft::fieldsDocument(body.type, body.fields);
  }
  if (!input.sessionAgent.empty()) check.sessionAgent = input.sessionAgent;

  Validation out;
  out.results = IssueCheck::run(input.sources, check);
  // Position 2 is the authoring result. It is replaced so that the finding carries the body's own
  // problem under kNotFollowed; the size test guards the index.
  if (body.problem && out.results.size() == 3)
    out.results[2] = result(IssueCheck::authoringValidator, Status::blocked,
                            {plain(kNotFollowed, std::nullopt, *body.problem)});
  // Appended last, so the first three positions keep their meaning whether or not a comparison was
  // asked for.
  if (input.fields)
    out.results.push_back(compareFields(*input.fields, body.type, body.fields, !body.problem.has_value()));
  if (contract) out.contract = *contract;
  return out;
}

WorkflowCheckResult compareFields(std::string_view fieldsDocument, std::string_view contractType,
                                  const std::vector<IssueField>& parsed, bool bodyRead) {
  // An unread body has an empty field list, and comparing against it would report every field of
  // the document as missing.
  if (!bodyRead)
    return result(bodyFieldsCheck, Status::blocked, {plain(kNotFollowed, std::nullopt, "본문에서 필드를 읽지 못했다")});
  const auto document = IssueDraft::readFields(fieldsDocument);
  if (!document)
    return result(bodyFieldsCheck, Status::blocked,
                  {plain("unreadable_fields", std::nullopt, document.error().message)});
  std::vector<WorkflowCheckFinding> findings;
  if (!text::canonicallyEqual(document->type, contractType))
    findings.push_back(plain("fields_type_mismatch", std::nullopt,
                             "--fields의 issue_type " + text::goQuote(document->type) + ", 계약 " +
                                 text::goQuote(contractType)));
  auto named = [](const std::vector<IssueField>& list, std::string_view name) {
    return std::find_if(list.begin(), list.end(), [&](const IssueField& f) { return f.name == name; });
  };
  // Two passes are needed: this one finds document fields that the body lacks or words
  // differently, the next finds body fields that the document lacks. Order does not matter, as
  // fields are matched by name.
  for (const auto& field : document->fields) {
    const auto inBody = named(parsed, field.name);
    // Only the document's text goes through clean, because parsed texts are already in that form.
    // Outer blank lines or CR LF endings in the document thus do not count as differences.
    if (inBody == parsed.end())
      findings.push_back(plain("field_not_in_body", field.name, "본문에 없는 필드"));
    else if (IssueTemplate::clean(field.text) != inBody->text)
      findings.push_back(plain("field_differs_from_body", field.name, "본문의 글과 다르다"));
  }
  for (const auto& field : parsed) {
    if (named(document->fields, field.name) == document->fields.end())
      findings.push_back(plain("field_not_in_fields", field.name, "--fields에 없는 필드"));
  }
  const Status status = findings.empty() ? Status::passed : Status::failed;
  return result(bodyFieldsCheck, status, std::move(findings));
}

// Only a refusal by render gives Kind::failed; the other early returns are blocked. Findings from
// the checks are not a failure here: the draft is returned with them in results.
std::expected<IssueDraftResult, IssueDraftFailure> draft(std::string_view contract, std::string_view fields,
                                                         std::string_view sessionAgent,
                                                         const IssueCheckSources& sources) {
  auto blocked = [](std::string message) {
    return std::unexpected(IssueDraftFailure{IssueDraftFailure::Kind::blocked, std::move(message)});
  };
  const auto value = JSONV::decode(contract);
  if (!value || value->object() == nullptr)
    return blocked("계약 파일이 JSON 객체가 아니다(Issue 본문이 아니라 계약 JSON을 준다)");
  const JObject& object = *value->object();
  const auto document = IssueDraft::readFields(fields);
  if (!document) return blocked("작성 필드 문서: " + document.error().message);
  const std::string contractType = IssueDraft::contractType(object);
  // An empty contract type is refused first, and the two types must agree because one selects the
  // template and the other is what validate later reads from the body.
  if (contractType.empty() || !text::canonicallyEqual(document->type, contractType))
    return blocked("작성 필드의 issue_type " + text::goQuote(document->type) + "가 계약 classification.type " +
                   text::goQuote(contractType) + "와 다르다");
  const auto reader = templateReader(sources);
  const auto found = reader(document->type);
  if (!found) return blocked(found.error().message);
  const auto body = found->render(document->fields, contract);
  if (!body)
    return std::unexpected(IssueDraftFailure{
        IssueDraftFailure::Kind::failed, "본문을 만들 수 없다: " + body.error().message +
                                             "\n필드 목록: quv workflow show templates " + document->type + " --toc"});
  // The rendered body is parsed again before it is accepted, so a draft whose fields cannot be
  // recovered in full is not returned.
  const auto reread = found->parse(*body);
  if (!reread || reread->size() != found->fields().size()) return blocked("만든 본문에서 필드를 다시 읽지 못했다");

  // fields is nullopt, so results hold no body-fields entry. The reader already built is reused
  // for validate.
  const IssuePublishInput input{*body, reader, std::nullopt, std::string(sessionAgent), sources};
  IssueDraftResult out;
  out.type = document->type;
  if (const JV* title = object["title"]; title != nullptr && title->string() != nullptr) out.title = *title->string();
  out.body = *body;
  out.results = validate(input).results;
  return out;
}

}  // namespace quv::workflow::IssuePublish
