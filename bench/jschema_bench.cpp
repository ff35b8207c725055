// JSchema::validate of a 1 MB contract-like instance against a contract-like schema (required members,
// closed objects, types, enums, patterns, limits, lists of criteria, "oneOf" and "if"), beside
// python3-jsonschema's Draft202012Validator on the same two files. python3 times its own work (collecting
// every error, not the loading); the counter "ratio" is our time over python's (below 1 = faster),
// "python_ms" its time. The target is under 50 ms and faster than the reference.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "best_seconds.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace {

using namespace quv::workflow;

// The generator below has to agree with these rules: a contract it makes as valid must pass them
// all, or more than the intended share would give findings. Its budgets carry both "limit" and
// "hours", so "if" matches and "then" is satisfied.
constexpr const char* kSchema = R"JSON({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "title": "issue contracts",
  "type": "object",
  "required": ["schema_version", "contracts"],
  "additionalProperties": false,
  "properties": {
    "schema_version": {"type": "string", "enum": ["1.0", "1.1"]},
    "contracts": {
      "type": "array",
      "minItems": 1,
      "items": {
        "type": "object",
        "required": ["issue", "kind", "title", "labels", "scope", "acceptance"],
        "additionalProperties": false,
        "properties": {
          "issue": {"type": "integer", "minimum": 1},
          "kind": {"enum": ["feature", "fix", "chore", "docs"]},
          "title": {"type": "string", "minLength": 3, "maxLength": 200},
          "labels": {"type": "array", "uniqueItems": true, "maxItems": 8,
                     "items": {"type": "string", "pattern": "^[a-z]+::[a-z-]+$"}},
          "scope": {
            "type": "object",
            "required": ["paths"],
            "additionalProperties": false,
            "properties": {
              "paths": {"type": "array", "minItems": 1, "items": {"type": "string", "pattern": "^(src|tests)/"}},
              "excluded": {"type": "array", "items": {"type": "string"}}
            }
          },
          "acceptance": {
            "type": "array",
            "minItems": 1,
            "items": {
              "type": "object",
              "required": ["id", "text", "verified"],
              "additionalProperties": false,
              "properties": {
                "id": {"type": "string", "pattern": "^AC-[0-9]+$"},
                "text": {"type": "string", "minLength": 1},
                "verified": {"type": "boolean"},
                "evidence": {"oneOf": [{"type": "null"}, {"type": "string", "minLength": 1}]}
              }
            }
          },
          "budget": {
            "type": "object",
            "properties": {
              "hours": {"type": "number", "minimum": 0, "maximum": 400},
              "limit": {"type": ["integer", "null"]}
            },
            "if": {"required": ["limit"]},
            "then": {"required": ["hours"]}
          },
          "notes": {"anyOf": [{"type": "null"}, {"type": "string"}]}
        }
      }
    }
  }
})JSON";

// About 1 MB of contracts; one in fifty breaks a rule, so both sides also build findings.
std::string instanceDocument() {
  // The fixed seed repeats the same draws on each run, so runs validate comparable text.
  std::mt19937 rng(150);
  const auto pick = [&](unsigned n) { return rng() % n; };
  static const char* kWords[] = {"검증", "schema", "계약", "finding", "order", "path", "변경", "check", "é", "🎉"};
  const auto words = [&](unsigned count) {
    std::string s;
    for (unsigned i = 0; i < count; ++i) s += std::string(i ? " " : "") + kWords[pick(std::size(kWords))];
    return s;
  };
  std::string out = R"({"schema_version":"1.1","contracts":[)";
  // The size is tested before a contract is added, so the text passes 1 MiB by at most one
  // contract and the closing brackets.
  for (unsigned n = 0; out.size() < (1u << 20); ++n) {
    // True for n = 49, 99, 149 and so on. Such a contract breaks three rules: issue 0 is under the
    // minimum of 1, kind "feat" is not in the enum, and the capital in "area::Json" does not match
    // the label pattern.
    const bool broken = n % 50 == 49;
    // Doubled braces are literal braces to fmt. The acceptance array stays open here and is closed
    // after its criteria are appended.
    out += fmt::format(
        R"({}{{"issue":{},"kind":"{}","title":"{}","labels":["workflow::ready","area::{}"],)"
        R"("scope":{{"paths":["src/engine/{}.cpp","tests/engine/{}_test.cpp"],"excluded":[]}},"acceptance":[)",
        n ? "," : "", broken ? 0 : 1000 + n, broken ? "feat" : "feature", words(5), broken ? "Json" : "json",
        pick(1000), pick(1000));
    // Two to five criteria; the count is drawn once, in the initializer, not on each pass.
    for (unsigned i = 0, count = 2 + pick(4); i < count; ++i) {
      out += fmt::format(R"({}{{"id":"AC-{}","text":"{}","verified":{},"evidence":{}}})", i ? "," : "", i + 1,
                         words(6 + pick(12)), pick(2) ? "true" : "false", pick(2) ? "null" : "\"log\"");
    }
    out += fmt::format(R"(],"budget":{{"hours":{}.5,"limit":{}}},"notes":null}})", pick(40), pick(1000));
  }
  return out + "]}";
}

// Takes the schema path and the instance path as arguments and prints the fastest of three passes
// in seconds, then the error count. The constructor of Shared scans exactly this pair, so the two
// formats must change together.
constexpr const char* kPython = R"PY(
import json, sys, time
from jsonschema import Draft202012Validator
schema = json.load(open(sys.argv[1], encoding="utf-8"))
instance = json.load(open(sys.argv[2], encoding="utf-8"))
validator = Draft202012Validator(schema)
times = []
for _ in range(3):
    start = time.perf_counter()
    errors = list(validator.iter_errors(instance))
    times.append(time.perf_counter() - start)
print(min(times), len(errors))
)PY";

// Input and reference time shared by all calls of the benchmark function, so that the slow python
// run happens once per process.
struct Shared {
  JV schema;
  JV instance;
  // Seconds; 0 stands for no measurement, which the benchmark reports as an error.
  double python = 0;
  int pythonErrors = -1;

  // Both documents are decoded before anything can fail, so an early return still leaves them
  // usable, with the python time at 0.
  Shared() {
    const std::string instanceText = instanceDocument();
    // The decoded results are dereferenced without a check, so both texts must stay valid JSON.
    schema = *JSONV::decode(kSchema);
    instance = *JSONV::decode(instanceText);
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/quv-jschema-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    const std::filesystem::path dir = folder;
    // Each temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before python opens it.
    std::ofstream(dir / "schema.json", std::ios::binary) << kSchema;
    std::ofstream(dir / "instance.json", std::ios::binary) << instanceText;
    std::ofstream(dir / "validate.py") << kPython;
    const std::string command = fmt::format("python3 {} {} {}", (dir / "validate.py").string(),
                                            (dir / "schema.json").string(), (dir / "instance.json").string());
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
      // A failed import or crash prints no complete pair; the reset also drops a time that was
      // read without its count.
      if (std::fscanf(pipe, "%lf %d", &python, &pythonErrors) != 2) python = 0;
      ::pclose(pipe);
    }
    // Runs after pclose has waited for python, so the files are not removed while it may still
    // read them.
    std::filesystem::remove_all(dir);
  }

  static const Shared& get() {
    // A function-local static is constructed on the first call and reused by later ones.
    static const Shared shared;
    return shared;
  }
};

void validateContracts1MB(benchmark::State& state) {
  const Shared& shared = Shared::get();
  // Made outside the timed loop, just as the python script constructs its validator before
  // starting its clock.
  auto schema = JSchema::make(shared.schema);
  if (!schema) {
    state.SkipWithError(schema.error().description().c_str());
    return;
  }
  std::size_t findings = 0;
  double total = 0;
  for (auto _ : state) {
    // One round per iteration, so the loop can average the samples itself.
    const double seconds = quv::bench::bestSeconds(1, [&] { findings = schema->validate(shared.instance).size(); });
    total += seconds;
    state.SetIterationTime(seconds);
  }
  // Without a reference time the ratio below would divide by zero.
  if (shared.python <= 0) {
    state.SkipWithError("python3 with jsonschema did not run");
    return;
  }
  // The mean of our iterations is set against python's fastest pass: 0.04 s beside 0.5 s gives a
  // ratio of 0.08.
  const double mean = total / static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * mean;
  state.counters["python_ms"] = 1000 * shared.python;
  state.counters["ratio"] = mean / shared.python;
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["python_errors"] = shared.pythonErrors;
}

// Manual time makes the library use the seconds passed to SetIterationTime instead of its own
// clock.
BENCHMARK(validateContracts1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
