// IssueDraft: the authoring fields document ({"issue_type": …, "fields": {name: Markdown text, …}}) read
// and written, and the issue type a contract declares.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::IssueDraft {

struct Fields {
  std::string type;
  std::vector<IssueField> fields;  // in document order
  friend bool operator==(const Fields&, const Fields&) = default;
};

std::expected<Fields, IssueDraftError> readFields(std::string_view bytes);
// The document's UTF-8 bytes, two-space layout, every name and text through JSONIndent::encodeString.
std::string fieldsDocument(std::string_view type, const std::vector<IssueField>& fields);
// classification.type when it is a string, else "".
std::string contractType(const JObject& contract);

}  // namespace quv::workflow::IssueDraft
