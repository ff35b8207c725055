// Edit documents of any shape through the lifecycle edit validation: no crash, and always exactly two
// results, the lifecycle result and then the revision result, each blocked, failed or passed. An unreadable
// document gives both blocked with the one "unreadable_input" finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/workflow/lifecycle/lifecycle_edit_check.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"

namespace {

void check(bool condition, const char* what, std::size_t size) {
  if (!condition) {
    std::fprintf(stderr, "lifecycle edit fuzz: %s (%zu bytes)\n", what, size);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quv::workflow::WorkflowCheckResult;
  namespace Lifecycle = quv::workflow::Lifecycle;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto results = Lifecycle::validate(bytes);
  check(results.size() == 2, "not two results", size);
  check(results[0].validator == Lifecycle::lifecycleValidator, "the first result is not the lifecycle's", size);
  check(results[1].validator == Lifecycle::revisionValidator, "the second result is not the revision's", size);
  for (const WorkflowCheckResult& r : results) {
    check(r.status != WorkflowCheckResult::Status::notRun, "a result that did not run", size);
    check((r.status == WorkflowCheckResult::Status::passed) == r.findings.empty(),
          "findings that disagree with the status", size);
    for (const auto& finding : r.findings) check(!finding.path, "a finding with a path", size);
  }
  if (!Lifecycle::decodeEdit(bytes)) {
    for (const WorkflowCheckResult& r : results) {
      check(r.status == WorkflowCheckResult::Status::blocked && r.findings.size() == 1 &&
                r.findings[0].code == "unreadable_input",
            "an unreadable document not reported as such", size);
    }
  }
  return 0;
}
