// FakeCollector: an OTLP/JSON trace collector on loopback, as the account's relay and Langfuse accept
// spans: POST to one traces path with "Content-Type: application/json" and the one Authorization value
// it was made with (a Bearer token or Basic credentials). A request without that value gets 401 and one
// to another path or with another method or type 404, 405 or 415, before any script is used. Other
// requests get the scripted responses in order, then 200 with "{}". Every request is recorded.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "engine/json/json_value.h"
#include "support/http_server.h"

namespace quv::test {

class FakeCollector {
 public:
  FakeCollector(std::string path, std::string authorization);

  // The answer to the next accepted request.
  void answer(Response response);
  // "http://127.0.0.1:PORT", the base the exporter joins its path to.
  std::string baseURL() const { return server_.baseURL(); }

  std::vector<RecordedRequest> requests() const { return server_.requests(); }
  // Requests refused for their Authorization header.
  std::size_t unauthorized() const;
  // The "spans" array of every accepted request, request by request.
  std::vector<JSONArray> batches() const;
  // Every span object received, in order.
  JSONArray spans() const;

 private:
  Response next(const RecordedRequest& request);

  const std::string path_;
  const std::string authorization_;
  mutable std::mutex lock;
  std::deque<Response> script_;
  std::vector<std::string> bodies_;
  std::size_t unauthorized_ = 0;
  HTTPServer server_;  // last: its threads stop before the members above go
};

}  // namespace quv::test
