// Pieces the operations of GitLabClient share: the argument list of a request with a body, label lists, and
// the failure of an answer that is about something else.
#pragma once

#include <string>
#include <vector>

#include "engine/workflow/gitlab/gitlab_failure.h"

namespace quv::workflow::gitlab::calls {

// "--method", the method, the path, "--input", "-", then the header "Content-Type: application/json": the body
// goes on standard input, and glab names no type for it on its own (a strict GitLab answers such a body with 415).
inline std::vector<std::string> sending(std::string method, std::string path) {
  return {"--method", std::move(method), std::move(path), "--input", "-", "-H", "Content-Type: application/json"};
}

// The labels joined by "," with no spaces; the empty text for none.
inline std::string joined(const std::vector<std::string>& labels) {
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out += ',';
    out += labels[i];
  }
  return out;
}

inline Failure badOutput(std::string summary) { return Failure{Code::badOutput, std::move(summary), 0}; }

}  // namespace quv::workflow::gitlab::calls
