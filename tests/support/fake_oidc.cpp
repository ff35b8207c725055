/*
 * Builds the JSON answers of an OAuth sign-in provider and serves them from an HTTP server inside
 * the test process. The constructor fills a table of standing answers keyed by "METHOD /path" and
 * then installs next() as the request handler. Tests push one-time answers onto queues per route,
 * which next() uses up before it falls back to the table. One mutex guards both the queues and the
 * table, so tests can change them while requests are being answered.
 */
#include "support/fake_oidc.h"

#include "engine/json/json_value.h"

namespace quv::test {

namespace oidc_wire {

namespace {

// Cuts off the method: in "POST /token" the space is at index 4, so "/token" remains. Without a
// space, find gives npos, npos + 1 wraps to 0 and the whole string comes back.
std::string path(std::string_view route) { return std::string(route.substr(route.find(' ') + 1)); }

std::string descriptionOf(const std::string& code) {
  if (code == "authorization_pending") {
    return "authorization request is still pending as the end-user hasn't yet completed the user interaction steps";
  }
  if (code == "slow_down") return "the client is polling too quickly and should back off";
  if (code == "expired_token") return "device code is expired";
  if (code == "access_denied") return "End-User aborted interaction";
  if (code == "invalid_grant") return "grant request is invalid";
  // A code not listed above still gets a description, so tests can send error codes of their own.
  return "request failed";
}

}  // namespace

std::string discoveryDocument(const std::string& issuer, const std::string& base) {
  JSONObject document{
      {"issuer", issuer},
      {"authorization_endpoint", base + "/auth"},
      {"device_authorization_endpoint", base + path(deviceRoute)},
      {"token_endpoint", base + path(tokenRoute)},
      {"revocation_endpoint", base + path(revocationRoute)},
      {"end_session_endpoint", base + path(endSessionRoute)},
      {"jwks_uri", base + "/jwks"},
      {"scopes_supported", JSONArray{"openid", "offline_access", "profile", "email"}},
      {"grant_types_supported", JSONArray{"refresh_token", "urn:ietf:params:oauth:grant-type:device_code"}},
      {"response_types_supported", JSONArray{"code"}},
      {"token_endpoint_auth_methods_supported", JSONArray{"none"}},
      {"id_token_signing_alg_values_supported", JSONArray{"RS256"}},
      {"subject_types_supported", JSONArray{"public"}},
  };
  return JSONValue(std::move(document)).jsonString();
}

Response json(int status, std::string body) {
  return Response{
      status,
      {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}, {"Pragma", "no-cache"}},
      {Piece{std::move(body)}}};
}

Response deviceAuthorization(const std::string& deviceCode, const std::string& userCode,
                             const std::string& verificationURI, std::optional<std::int64_t> expiresIn,
                             std::optional<std::int64_t> interval) {
  JSONObject body{{"device_code", deviceCode},
                  {"user_code", userCode},
                  {"verification_uri", verificationURI},
                  {"verification_uri_complete", verificationURI + "?user_code=" + userCode}};
  // An absent value leaves the member out instead of writing null, which lets a test see how a
  // client copes when no lifetime or interval is stated.
  if (expiresIn) body.emplace("expires_in", *expiresIn);
  if (interval) body.emplace("interval", *interval);
  return json(200, JSONValue(std::move(body)).jsonString());
}

Response tokenError(const std::string& code, int status) {
  return json(status, JSONValue(JSONObject{{"error", code}, {"error_description", descriptionOf(code)}}).jsonString());
}

Response token(const std::string& accessToken, const std::optional<std::string>& refreshToken,
               const std::optional<std::string>& idToken, std::optional<std::int64_t> expiresIn) {
  JSONObject body{
      {"access_token", accessToken}, {"token_type", "Bearer"}, {"scope", "openid offline_access profile email"}};
  if (expiresIn) body.emplace("expires_in", *expiresIn);
  if (refreshToken) body.emplace("refresh_token", *refreshToken);
  if (idToken) body.emplace("id_token", *idToken);
  return json(200, JSONValue(std::move(body)).jsonString());
}

}  // namespace oidc_wire

FakeOIDC::FakeOIDC(std::optional<TLSIdentity> tls) : server_(ServerOptions{"127.0.0.1", 0, std::move(tls)}) {
  // The endpoint URLs in the answers below need the server's real address, so they can be built
  // only after server_ exists.
  const std::string base = server_.baseURL();
  standing_.emplace(oidc_wire::discoveryRoute, oidc_wire::json(200, oidc_wire::discoveryDocument(base, base)));
  standing_.emplace(oidc_wire::deviceRoute,
                    oidc_wire::deviceAuthorization("device-code-1", "WDJB-MJHT", base + "/device", 600, 5));
  // Until a test queues or sets another answer, each poll is told that the user hasn't finished,
  // so a sign-in never completes by itself.
  standing_.emplace(oidc_wire::tokenRoute, oidc_wire::tokenError("authorization_pending"));
  standing_.emplace(oidc_wire::revocationRoute, Response{200, {}, {}});
  standing_.emplace(oidc_wire::endSessionRoute,
                    Response::text(200, "<!DOCTYPE html><title>Signed out</title>", "text/html; charset=utf-8"));
  // Installed last, once the table is filled. The handler keeps this; server_ is declared after
  // the mutex and the maps, so it is destroyed before them.
  server_.setHandler([this](const RecordedRequest& request) { return next(request); });
}

std::string FakeOIDC::endpoint(std::string_view route) const { return server_.url(route.substr(route.find(' ') + 1)); }

void FakeOIDC::answer(std::string_view route, Response response) {
  std::lock_guard guard(lock);
  queued_[std::string(route)].push_back(std::move(response));
}

void FakeOIDC::standing(std::string_view route, Response response) {
  std::lock_guard guard(lock);
  standing_.insert_or_assign(std::string(route), std::move(response));
}

std::vector<RecordedRequest> FakeOIDC::requests(std::string_view route) const {
  std::vector<RecordedRequest> out;
  for (auto& request : server_.requests()) {
    // The comparison is exact, so a target that carries a query string doesn't match the plain
    // route.
    if (request.method + " " + request.target == route) out.push_back(std::move(request));
  }
  return out;
}

Response FakeOIDC::next(const RecordedRequest& request) {
  const std::string route = request.method + " " + request.target;
  std::lock_guard guard(lock);
  // A queue that has run empty stays in the map, so finding it isn't enough. With "slow_down" and
  // then a token queued for "POST /token", the first poll gets the error, the second the token and
  // the third the standing answer.
  if (auto it = queued_.find(route); it != queued_.end() && !it->second.empty()) {
    Response response = std::move(it->second.front());
    it->second.pop_front();
    return response;
  }
  // Returned as a copy, since the standing answer must serve later requests too.
  if (auto it = standing_.find(route); it != standing_.end()) return it->second;
  return Response::json(404, R"({"error":"not_found","error_description":"unrecognized route or not allowed method"})");
}

}  // namespace quv::test
