// SessionFixture: a session store in a temporary folder with one new session, and views of what a run
// left in it (record kinds, the last result, the meta file).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/session/session_store.h"
#include "support/temp_dir.h"

namespace quv::test {

class SessionFixture {
 public:
  explicit SessionFixture(std::string model = "m1", std::string mode = "default")
      : store(dir.path()) {
    auto meta = store.create(dir.path().string(), model, mode, std::chrono::system_clock::now());
    if (!meta) ADD_FAILURE() << meta.error().describe();
    else id = meta->id;
  }

  std::vector<SessionEvent> events() const {
    auto e = store.read(id);
    if (!e) {
      ADD_FAILURE() << e.error().describe();
      return {};
    }
    return *e;
  }
  // The "type" texts of the transcript's records, in order, without the header.
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& e : events()) {
      if (e.type != SessionEvent::Kind::header) out.emplace_back(SessionEvent::kindText(e.type));
    }
    return out;
  }
  std::optional<RunResult> lastResult() const {
    std::optional<RunResult> out;
    for (const auto& e : events()) {
      if (e.type == SessionEvent::Kind::result && e.result) out = e.result;
    }
    return out;
  }
  SessionMeta meta() const { return store.meta(id).value_or(SessionMeta{}); }

  TempDir dir;
  SessionStore store;
  std::string id;
};

}  // namespace quv::test
