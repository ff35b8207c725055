/*
 * Checks incoming trace exports, keeps the bodies it accepts and answers them from a queue of
 * scripted responses. next() runs for each request and shares the lock with the accessors. Bodies
 * are stored as raw text and parsed when batches() or spans() is called.
 */
#include "support/fake_collector.h"

namespace quv::test {

FakeCollector::FakeCollector(std::string path, std::string authorization)
    : path_(std::move(path)), authorization_(std::move(authorization)) {
  server_.setHandler([this](const RecordedRequest& request) { return next(request); });
}

void FakeCollector::answer(Response response) {
  std::lock_guard g(lock);
  script_.push_back(std::move(response));
}

Response FakeCollector::next(const RecordedRequest& request) {
  std::lock_guard g(lock);
  // Compares the whole target, so a query string after the path also gives 404.
  if (request.target != path_) return Response::json(404, R"({"error":"not found"})");
  if (request.method != "POST") return Response::json(405, R"({"error":"method not allowed"})");
  // A missing header compares unequal too, so it counts as unauthorized.
  if (request.header("Authorization") != authorization_) {
    ++unauthorized_;
    return Response::json(401, R"({"error":"unauthorized"})");
  }
  if (request.header("Content-Type") != "application/json") return Response::json(415, R"({"error":"json only"})");
  // Stored before the script is consulted: a batch answered with a scripted error and then sent
  // again appears twice in batches().
  bodies_.push_back(request.body);
  if (script_.empty()) return Response::json(200, "{}");
  Response response = std::move(script_.front());
  script_.pop_front();
  return response;
}

std::size_t FakeCollector::unauthorized() const {
  std::lock_guard g(lock);
  return unauthorized_;
}

std::vector<JSONArray> FakeCollector::batches() const {
  std::vector<std::string> bodies;
  {
    // Copies the bodies so that parsing does not hold up requests still arriving.
    std::lock_guard g(lock);
    bodies = bodies_;
  }
  std::vector<JSONArray> out;
  for (const std::string& body : bodies) {
    auto parsed = JSONValue::parse(body);
    const JSONValue* spans = nullptr;
    if (parsed) {
      const JSONValue* resource = parsed->find("resourceSpans");
      if (resource && resource->asArray() && !resource->asArray()->empty()) {
        const JSONValue* scopes = resource->asArray()->front().find("scopeSpans");
        if (scopes && scopes->asArray() && !scopes->asArray()->empty())
          spans = scopes->asArray()->front().find("spans");
      }
    }
    // A body that does not parse or has no spans still adds an empty array, which keeps indexes in
    // step with the accepted requests. Spans are taken from the first resource and its first
    // scope.
    out.push_back(spans && spans->asArray() ? *spans->asArray() : JSONArray{});
  }
  return out;
}

JSONArray FakeCollector::spans() const {
  JSONArray out;
  for (auto& batch : batches()) out.insert(out.end(), batch.begin(), batch.end());
  return out;
}

}  // namespace quv::test
