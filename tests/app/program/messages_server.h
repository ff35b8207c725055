// The Messages API on loopback for the account's models in the program's window: each POST of /v1/messages
// takes the next queued answer, in order; every other request (model lists, probes) is answered with 404.
#pragma once

#include <deque>
#include <mutex>

#include "support/http_server.h"

namespace quv::test {

struct MessagesServer {
  std::mutex lock;
  std::deque<Response> answers;
  // Last, so it is stopped first: a request it is still serving takes from `answers`.
  HTTPServer server;

  MessagesServer() {
    server.setHandler([this](const RecordedRequest& request) {
      std::lock_guard held(lock);
      if (request.method != "POST" || !request.target.ends_with("/v1/messages") || answers.empty()) {
        return Response::json(404, "{}");
      }
      Response next = std::move(answers.front());
      answers.pop_front();
      return next;
    });
  }
  void answer(const Response& response, int times = 1) {
    std::lock_guard held(lock);
    for (int i = 0; i < times; ++i) answers.push_back(response);
  }
  std::size_t calls() const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.target.ends_with("/v1/messages") ? 1 : 0;
    return count;
  }
};

}  // namespace quv::test
