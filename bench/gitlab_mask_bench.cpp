// maskSecrets and summary over 10 MB of glab-like output (JSON answers with URLs, IP addresses with ports,
// tokens, credential headers, commit names, quoted values, AWS keys, Korean and plain text), beside python3's re doing the same
// substitutions on the same file. python3 times its own work (the decoding and the substitutions, not its
// start-up); the counter "ratio" is our time over python's (below 1 = faster), "python_ms" its time.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "best_seconds.h"
#include "engine/workflow/gitlab/gitlab_mask.h"

namespace {

constexpr std::size_t kSize = 10u << 20;

std::string makeOutput() {
  std::mt19937 rng(156);
  const auto hex = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back("0123456789abcdef"[rng() % 16]);
    return out;
  };
  const auto word = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>('a' + rng() % 26));
    return out;
  };
  std::string out;
  out.reserve(kSize + 512);
  while (out.size() < kSize) {
    switch (rng() % 10) {
      case 0:
        out += fmt::format("{{\"id\":{},\"iid\":{},\"title\":\"{} {} {}\",\"web_url\":\"https://gitlab.example.com/{}/{}/-/issues/{}\"}}\n",
                           rng() % 100000, rng() % 500, word(5), word(7), word(4), word(6), word(8), rng() % 500);
        break;
      case 1:
        out += fmt::format("remote: https://oauth2:glpat-{}@gitlab.example.com:8443/{}/{}.git\n", hex(20), word(5), word(6));
        break;
      case 2:
        out += fmt::format("dial tcp {}.{}.{}.{}:{}: connect: connection refused; retry [fd00::{}]:443\n", rng() % 256,
                           rng() % 256, rng() % 256, rng() % 256, 1000 + rng() % 9000, hex(4));
        break;
      case 3:
        out += fmt::format("commit {}\nAuthor: {} <{}@example.org>\n", hex(40), word(6), word(5));
        break;
      case 4:
        out += fmt::format("> PRIVATE-TOKEN: glpat-{}\n> Authorization: Bearer {}\n", hex(20), hex(32));
        break;
      case 5:
        out += "WARNING: glab 1.36.0 is available, you have 1.30.0\n";
        break;
      case 6:
        out += "이슈를 찾을 수 없다: 프로젝트 설정을 확인하세요.\t\n";
        break;
      case 7:
        out += fmt::format("  {} {} {} {} {}.go:{}\n", word(4), word(9), word(3), word(7), word(6), rng() % 900);
        break;
      case 8:
        out += fmt::format("GITLAB_TOKEN='{} {}' GLPAT-{}\nAWS_ACCESS_KEY_ID=AKIA{} aws_secret_access_key = {}/{}\n", word(6),
                           word(5), hex(20), "IOSFODNN7EXAMPLE", hex(20), hex(19));
        break;
      default:
        out += fmt::format("{{\"sha\":\"{}\",\"ref\":\"{}\",\"status\":\"success\",\"password\":\"{}\"}}\n", hex(40),
                           word(8), word(12));
        break;
    }
  }
  return out;
}

// The same substitutions in python3's re; prints the best seconds of maskSecrets and of summary.
constexpr const char* kPython = R"PY(
import re, sys, time
URL = re.compile(r"\b[a-z][a-z0-9+.-]*://[^\s\"'<>]+", re.I)
IPV6 = re.compile(r"\[[0-9a-fA-F:]+\](?::\d+)?", re.I)
IPV4 = re.compile(r"\b(?:\d{1,3}\.){3}\d{1,3}(?::\d+)?\b", re.I)
CRED = re.compile(r"(?:\b|(?<=_))(bearer|basic|token|private-token|password|passwd|secret[-_]?access[-_]?key|secret|"
                  r"session[-_]?token|api[-_]?key|authorization|cookie)"
                  r"([\"']?\s*[:=]\s*|\s+)(\"[^\"\r\n]{0,1024}\"|'[^'\r\n]{0,1024}'|[\"']?(?:bearer|basic|token)\s+\S+|\S+)",
                  re.I)
TOKEN = re.compile(r"\b(?:gl[a-z]{2,4}|glagent|GL(?:PAT|OAS|DT|RT|CBT|PTT|FT|IMT|AGENT|SOAT|FFCT))-(\r?\n)?[A-Za-z0-9_-]{8,}")
AWS = re.compile(r"\b(?:AKIA|ASIA)[A-Z0-9]{16}\b")
LONG = re.compile(r"[A-Za-z0-9_\-]{24,}")
HOST = re.compile(r"\b(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z]{2,}(?::\d+)?\b", re.I)
def long_run(m):
    s = m.group(0)
    return "<가림>" if any(c.isdigit() for c in s) and any(c.isalpha() for c in s) else s
def mask_secrets(t):
    t = URL.sub("<주소>", t)
    t = IPV6.sub("<주소>", t)
    t = IPV4.sub("<주소>", t)
    t = TOKEN.sub("<가림>", t)
    t = CRED.sub(lambda m: m.group(1) + m.group(2) + "<가림>", t)
    t = AWS.sub("<가림>", t)
    return LONG.sub(long_run, t)
def rejoined(m):
    if m.group(1) is None:
        return m.group(0)
    return m.string[m.start():m.start(1)] + m.string[m.end(1):m.end()]
def summary(t):
    t = TOKEN.sub(rejoined, t)
    t = HOST.sub("<주소>", mask_secrets(" ".join(t.split())))
    return (t[:160] + "…" if len(t) > 160 else t) or "출력 없음"
data = open(sys.argv[1], "rb").read()
def best(f):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        f(data.decode("utf-8", "replace"))
        times.append(time.perf_counter() - start)
    return min(times)
print(best(mask_secrets), best(summary))
)PY";

struct Shared {
  std::string output = makeOutput();
  double pythonMask = 0;
  double pythonSummary = 0;

  Shared() {
    char folder[] = "/tmp/quv-gitlab-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    const std::filesystem::path dir = folder;
    std::ofstream(dir / "output.txt", std::ios::binary) << output;
    std::ofstream(dir / "mask.py") << kPython;
    const std::string command = fmt::format("python3 {} {}", (dir / "mask.py").string(), (dir / "output.txt").string());
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
      if (std::fscanf(pipe, "%lf %lf", &pythonMask, &pythonSummary) != 2) pythonMask = pythonSummary = 0;
      ::pclose(pipe);
    }
    std::filesystem::remove_all(dir);
  }

  static const Shared& get() {
    static const Shared shared;
    return shared;
  }
};

template <typename Ours>
void run(benchmark::State& state, Ours ours, double python) {
  const std::string& output = Shared::get().output;
  double total = 0;
  for (auto _ : state) {
    const double seconds = quv::bench::bestSeconds(1, [&] { benchmark::DoNotOptimize(ours(output)); });
    total += seconds;
    state.SetIterationTime(seconds);
  }
  if (python <= 0) {
    state.SkipWithError("python3 did not run");
    return;
  }
  const double mean = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
  state.counters["ratio"] = mean / python;
  state.counters["python_ms"] = 1000 * python;
  state.counters["python_MBps"] = static_cast<double>(output.size()) / python / 1e6;
}

void maskSecrets10MB(benchmark::State& state) {
  run(state, [](const std::string& t) { return quv::workflow::gitlab::maskSecrets(t); }, Shared::get().pythonMask);
}
void summary10MB(benchmark::State& state) {
  run(state, [](const std::string& t) { return quv::workflow::gitlab::summary(t); }, Shared::get().pythonSummary);
}

BENCHMARK(maskSecrets10MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(summary10MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
