// The digests and audit readers of guarded issue writes, each beside a reference doing the same job in the
// same run: the canonical text of a 10 MB document beside the engine's own canonical writer
// (JSONValue::jsonString) of the same document (target: within 2×), and the audit records of 2,000 notes of
// 20 KB, half of them stuffed with markers, beside a memmem count of the start marker (target: within 3×).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/workflow/contract/issue_audit_canonical.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/lifecycle/issue_audit.h"
#include "side_by_side.h"

namespace {

using namespace quv::workflow;

// Records of mixed members (keys out of order, texts with escapes and non-ASCII, integers and floats,
// nested lists) up to about `targetBytes`.
std::string largeDocument(std::size_t targetBytes) {
  std::string out = "[";
  for (int n = 0; out.size() < targetBytes; ++n) {
    if (n > 0) out += ",";
    out += fmt::format(
        R"({{"zeta":{},"alpha":"업로드 {} \"retry\" line\nnext","mid":{{"y":[{},{}.25,true,null],"b":"x/y"}},)"
        R"("num":{}e-3,"id":"GH-{}","tags":["a","é","c"]}})",
        n, n, n * 7, n, n + 1, n);
  }
  return out + "]";
}

void BM_CanonicalJSONBesideJsonString(benchmark::State& state) {
  const std::string bytes = largeDocument(10u << 20);
  const auto value = JSONV::decode(bytes);
  const auto reference = quv::JSONValue::parse(bytes);
  if (!value || !reference) {
    state.SkipWithError("the document does not parse");
    return;
  }
  const auto totals = quv::bench::sideBySide(
      state, [&] { return IssueAudit::canonicalJSON(*value).size(); }, [&] { return reference->jsonString().size(); });
  quv::bench::reportBytes(state, totals, bytes.size(), "json_string");
}
BENCHMARK(BM_CanonicalJSONBesideJsonString)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

std::vector<gitlab::Note> notes() {
  const std::string start(IssueAudit::kStartMarker), end(IssueAudit::kEndMarker);
  std::vector<gitlab::Note> out;
  for (int n = 0; n < 2000; ++n) {
    gitlab::Note note;
    note.id = n;
    note.createdAt = note.updatedAt = "2026-01-02T03:04:05.000Z";
    std::string body = "**lifecycle 감사 기록** — `state-transition`: ready → planned (contract r1)\n\n";
    if (n % 2) {
      while (body.size() < 20000) body += start + " ";
    } else {
      while (body.size() < 19000) body += "A comment of an issue with words and a #12 reference. ";
      body += start + "\n" + fmt::format(R"({{"issue_id":"#{}","transaction":"state-transition"}})", n) + "\n" + end + "\n";
    }
    note.body = std::move(body);
    out.push_back(std::move(note));
  }
  return out;
}

void BM_RecordsBesideMemmem(benchmark::State& state) {
  const auto all = notes();
  std::size_t bytes = 0;
  for (const auto& n : all) bytes += n.body.size();
  if (IssueAudit::records(all).size() != 1000) {
    state.SkipWithError("the notes do not read as expected");
    return;
  }
  const std::string_view marker = IssueAudit::kStartMarker;
  const auto totals = quv::bench::sideBySide(
      state, [&] { return IssueAudit::records(all).size(); },
      [&] {
        std::size_t count = 0;
        for (const auto& n : all) {
          const char* at = n.body.data();
          const char* stop = at + n.body.size();
          while (const void* found = ::memmem(at, static_cast<std::size_t>(stop - at), marker.data(), marker.size())) {
            ++count;
            at = static_cast<const char*>(found) + marker.size();
          }
        }
        return count;
      });
  quv::bench::reportBytes(state, totals, bytes, "memmem");
}
BENCHMARK(BM_RecordsBesideMemmem)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
