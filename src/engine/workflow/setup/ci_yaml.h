// The proof that an edited `.gitlab-ci.yml` is still what CI reads: it parses as YAML, and its include list
// is the old one with the job file's item added at its end.
#pragma once

#include <string_view>

namespace quv::workflow::CIYaml {

// Whether `now` parses to a mapping whose "include" is a list of the old file's include entries (none, one
// value, or its list) followed by {local: .gitlab/ci/workflow.yml}. An old text that does not parse gives
// nothing to compare with: the edit then stands as planned.
bool addsItem(std::string_view old, std::string_view now);

}  // namespace quv::workflow::CIYaml
