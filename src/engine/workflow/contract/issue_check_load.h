// IssueCheck::loadObject: a rule file read through the check sources and decoded as one JSON object.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::IssueCheck {

struct LoadFailure {
  // "open P: file does not exist", "P: " + the decoder's text, or "P: not a JSON object".
  std::string message;
  const std::string& describe() const { return message; }
  friend bool operator==(const LoadFailure&, const LoadFailure&) = default;
};

// The top-level object of the file at `path`, decoded strictly as JSON whatever the file's name says.
std::expected<JObject, LoadFailure> loadObject(const IssueCheckSources& sources, std::string_view path);

}  // namespace quv::workflow::IssueCheck
