// A realistic transcript for benchmarks that read sessions: prompts, answers with tool calls, tool results
// and run results, as JSON Lines of about the asked size.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "engine/session/session_store.h"

namespace quv::bench {

namespace detail {

// Lines of the conversation until `done(lines so far, turns so far)`.
template <class Done>
std::string makeTranscriptUntil(Done done) {
  std::mt19937 rng(7);
  auto pick = [&](unsigned n) { return rng() % n; };
  std::string out = *quv::SessionStore::encodeLine(quv::SessionEvent::header(1, std::chrono::system_clock::now()));
  std::string prose;
  for (int i = 0; i < 400; ++i) prose += "lorem ipsum dolor sit amet, \"quoted\" path/to/file.cpp:12 ";
  for (int turn = 0; !done(out, turn); ++turn) {
    quv::SessionEvent e;
    switch (turn % 4) {
      case 0:
        e = quv::SessionEvent::message({quv::Role::user, {quv::TextBlock{prose.substr(0, 40 + pick(800))}}});
        break;
      case 1:
        e = quv::SessionEvent::message(
            {quv::Role::assistant,
             {quv::TextBlock{prose.substr(0, 200 + pick(2000))},
              quv::ToolUseBlock{"toolu_" + std::to_string(turn), "Read",
                                quv::JSONObject{{"file_path", "/home/me/src/project/file.cpp"}, {"limit", 200}}}}});
        break;
      case 2:
        e = quv::SessionEvent::message(
            {quv::Role::user,
             {quv::ToolResultBlock{"toolu_" + std::to_string(turn - 1), prose.substr(0, 1000 + pick(15000)), false}}});
        break;
      default: {
        e.type = quv::SessionEvent::Kind::result;
        e.uuid = "R";
        e.timestamp = std::chrono::system_clock::now();
        quv::RunResult r;
        r.numTurns = turn;
        r.usage.inputTokens = 1000 + pick(90000);
        r.durationMS = pick(100000);
        e.result = r;
      }
    }
    out += *quv::SessionStore::encodeLine(e);
  }
  return out;
}

}  // namespace detail

// A conversation of realistic lines: prompts, answers with tool calls, tool results, results.
inline std::string makeTranscript(std::size_t bytes) {
  return detail::makeTranscriptUntil([bytes](const std::string& out, int) { return out.size() >= bytes; });
}

// The same conversation cut at a number of lines (its header among them).
inline std::string makeTranscriptOfLines(std::size_t lines) {
  return detail::makeTranscriptUntil([lines](const std::string&, int turn) { return std::size_t(turn) + 1 >= lines; });
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace quv::bench
