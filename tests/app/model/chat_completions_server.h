// A loopback chat-completions endpoint for the account's models: it answers the completions with the queued
// bodies, in order, and every other request (model lists, probes) with 404.
#pragma once

#include <deque>
#include <mutex>
#include <string_view>
#include <vector>

#include "support/fake_openai.h"
#include "support/http_server.h"

namespace quv::test {

struct ChatCompletionsServer {
  std::mutex lock;
  std::deque<Response> answers;
  // Last, so it is stopped first: a request it is still serving takes from `answers`.
  HTTPServer server;

  ChatCompletionsServer() {
    server.setHandler([this](const RecordedRequest& request) {
      std::lock_guard held(lock);
      if (request.method != "POST" || !request.target.ends_with("/chat/completions") || answers.empty()) {
        return Response::json(404, "{}");
      }
      Response next = std::move(answers.front());
      answers.pop_front();
      return next;
    });
  }
  void answer(Response response) {
    std::lock_guard held(lock);
    answers.push_back(std::move(response));
  }
  static Response saying(std::string_view text) {
    return FakeOpenAIStream("m1").role().content(text).finish("stop").done().response();
  }
  std::vector<RecordedRequest> calls() const {
    std::vector<RecordedRequest> out;
    for (auto& request : server.requests()) {
      if (request.method == "POST" && request.target.ends_with("/chat/completions")) out.push_back(request);
    }
    return out;
  }
};

}  // namespace quv::test
