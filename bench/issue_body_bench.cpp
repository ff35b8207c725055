// Finding the contract block of an issue body, which runs on every check of a body, beside a memmem scan
// for the block's start marker over the same bytes in the same run: a 1 MB body with its block at the end,
// and a hostile 1 MB body of start markers each followed by a brace and none by an end marker (the target
// is extract within 3× of the scan on each).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "engine/workflow/contract/contract_file.h"
#include "side_by_side.h"

namespace {

using namespace quv::workflow;

const std::string kStart(ContractFile::startMarker);
const std::string kEnd(ContractFile::endMarker);

std::string proseBody() {
  std::string body = "## Problem\n\n";
  for (int n = 0; body.size() < (1u << 20); ++n)
    body += "- 업로드가 실패하면 세 번까지 다시 시도한다 (case " + std::to_string(n) +
            "): the retry budget, the backoff and <!-- notes --> are {checked}.\n";
  return body + "\n## Machine-readable Contract\n\n" + kStart + "\n{\n  \"schema_version\": \"1.3.0\"\n}\n" + kEnd + "\n";
}

std::string hostileBody() {
  std::string body;
  while (body.size() < (1u << 20)) body += kStart + "\n{ \"x\": 1 }\n";
  return body;
}

// Every occurrence of the start marker, counted with memmem.
std::size_t markerCount(const std::string& body) {
  std::size_t count = 0;
  const char* at = body.data();
  const char* end = body.data() + body.size();
  while (const void* hit = memmem(at, static_cast<std::size_t>(end - at), kStart.data(), kStart.size())) {
    ++count;
    at = static_cast<const char*>(hit) + kStart.size();
  }
  return count;
}

void run(benchmark::State& state, const std::string& body) {
  const auto totals = quv::bench::sideBySide(
      state, [&] { return ContractFile::extract(body).has_value(); }, [&] { return markerCount(body); });
  quv::bench::reportBytes(state, totals, body.size(), "memmem");
}

void BM_ExtractAtTheEndOfA1MBBody(benchmark::State& state) {
  const std::string body = proseBody();
  if (!ContractFile::extract(body)) {
    state.SkipWithError("the body holds no contract");
    return;
  }
  run(state, body);
}

void BM_ExtractFromAHostileBody(benchmark::State& state) {
  const std::string body = hostileBody();
  run(state, body);
}

}  // namespace

BENCHMARK(BM_ExtractAtTheEndOfA1MBBody)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFromAHostileBody)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
