// Kills a wrapped CLI session when the test leaves its scope, so that a failed assertion leaves no CLI running.
#pragma once

#include <memory>

namespace quv::test {

template <class Session>
struct SessionKiller {
  std::shared_ptr<Session> session;
  ~SessionKiller() {
    if (session) session->kill();
  }
};

}  // namespace quv::test
