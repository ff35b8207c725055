// The project record's reader on arbitrary bytes: no crash; every refusal begins with the file's path; a
// record it accepts is written to bytes that read back to the same record and write the same bytes again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/workflow/pack/workflow_record.h"

namespace {

void check(bool condition, const char* what, std::size_t size) {
  if (!condition) {
    std::fprintf(stderr, "workflow record fuzz: %s (%zu bytes)\n", what, size);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quv::workflow::WorkflowRecord;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto record = WorkflowRecord::parse(bytes);
  if (!record) {
    check(record.error().description().starts_with(".quv/workflow.json: "), "a refusal without the path", size);
    return 0;
  }
  const std::string written = record->marshal();
  const auto again = WorkflowRecord::parse(written);
  check(again && *again == *record, "a written record read back differently", size);
  check(again->marshal() == written, "a record read back wrote other bytes", size);
  return 0;
}
