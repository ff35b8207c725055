// The account's saved model lists ("org-models.json") and the connection warm-up.
#include "engine/providers/saved_models.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/base/sha256.h"
#include "engine/net/key_redirect.h"
#include "engine/providers/preconnect.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::modeOf;

// These endpoints cover the cases the tests combine: "listed" names its models, "gateway" and
// "local" must be asked for theirs, "bare" and "broken" are not asked. The closing slash of the
// gateway's address matters, because the saved file identifies an endpoint by a digest of the
// exact text.
const QuvEndpoint listed{
    .provider = "anthropic", .baseURL = "https://a.example", .apiKey = "k1", .models = {"c1", "c2"}};
const QuvEndpoint gateway{.provider = "litellm", .baseURL = "https://gw.example/", .apiKey = "k2"};
const QuvEndpoint local{.provider = "vllm", .protocolName = "", .baseURL = "http://10.0.0.5:8000/v1", .apiKey = "k3"};
const QuvEndpoint bare{.provider = "ollama", .baseURL = "http://o.example", .apiKey = "k4"};
const QuvEndpoint broken{.provider = "openai", .baseURL = "not a url", .apiKey = "k5"};

// The user is the part the tests vary: it decides whose file this is, and may be absent.
QuvSession session(std::optional<std::string> user, std::vector<QuvEndpoint> endpoints) {
  return QuvSession{.apiURL = "https://quv.example/api",
                    .issuer = "https://id.example",
                    .clientID = "quv",
                    .user = std::move(user),
                    .endpoints = std::move(endpoints)};
}

// Builds the model a discovery would give. Vision is set afterwards, so leaving it out means
// unknown rather than false.
QuvModel discovered(std::string id, const QuvEndpoint& endpoint, std::optional<std::int64_t> window = {},
                    std::optional<bool> vision = {}) {
  QuvModel model = QuvModel::signIn(std::move(id), endpoint, window);
  model.vision = vision;
  return model;
}

TEST(SavedModels, NeededOnlyForEndpointsAskedForTheirModels) {
  EXPECT_FALSE(saved_models::needed(session("u", {})));
  EXPECT_FALSE(saved_models::needed(session("u", {listed, bare, broken})));
  // One endpoint that must be asked is enough, even beside one that names its own models.
  EXPECT_TRUE(saved_models::needed(session("u", {listed, gateway})));
  EXPECT_TRUE(saved_models::needed(session("u", {local})));  // an empty protocol name is derived
}

TEST(SavedModels, SnapshotHoldsDigestsOfDiscoveryEndpointsOnly) {
  const QuvSession s = session("ada@example.com", {listed, gateway, bare, local});
  // Same address as the gateway but another key. Its model "x" must stay out of the snapshot:
  // models are matched to the whole endpoint, not just to the address that gets digested.
  QuvEndpoint otherKey = gateway;
  otherKey.apiKey = "old";
  const std::vector<QuvModel> models = {discovered("c1", listed), discovered("g1", gateway, 128000, true),
                                        discovered("g2", gateway), discovered("x", otherKey, 5)};
  // "c1" is left out because its endpoint names its models itself. The local endpoint appears with
  // an empty list, which records that it was covered and had no models. "g2" shows that an unknown
  // window or vision is omitted rather than written as null.
  JSONValue expected = JSONObject{
      {"account", SHA256::hex("ada@example.com")},
      {"endpoints",
       JSONArray{JSONObject{{"endpoint", SHA256::hex("https://gw.example/")},
                            {"models", JSONArray{JSONObject{{"id", "g1"}, {"context_window", 128000}, {"vision", true}},
                                                 JSONObject{{"id", "g2"}}}}},
                 JSONObject{{"endpoint", SHA256::hex("http://10.0.0.5:8000/v1")}, {"models", JSONArray{}}}}}};
  EXPECT_EQ(saved_models::snapshot(s, models).jsonString(), expected.jsonString());
  // The account member is written even when the session has no user.
  EXPECT_EQ(*saved_models::snapshot(session(std::nullopt, {}), {}).find("account"), JSONValue(SHA256::hex("")));
}

TEST(SavedModels, RoundTripsPrivatelyAndOnlyForItsAccount) {
  test::TempDir dir;
  // Neither "data" nor "quv-mac" exists yet, so saving has to create both, and the modes below
  // check each of them as well as the file.
  const auto file = dir.path() / "data" / "quv-mac" / std::string(saved_models::fileName);
  const QuvSession s = session("ada@example.com", {listed, gateway, bare, local});
  const std::vector<QuvModel> models = {discovered("c1", listed), discovered("g1", gateway, 128000, true),
                                        discovered("g2", gateway, std::nullopt, false)};
  saved_models::save(file, s, models);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(file.parent_path()), 0700u);
  EXPECT_EQ(modeOf(file.parent_path().parent_path()), 0700u);
  // The account address must not be readable in the file; only its digest is stored.
  EXPECT_EQ(dir.read(file.lexically_relative(dir.path())).find("ada@"), std::string::npos);

  auto loaded = saved_models::load(file, s);
  ASSERT_TRUE(loaded);
  // Listed models come from the session, discovered ones from the file, in endpoint order.
  EXPECT_EQ(*loaded, (std::vector<QuvModel>{discovered("c1", listed), discovered("c2", listed),
                                            discovered("g1", gateway, 128000, true),
                                            discovered("g2", gateway, std::nullopt, false)}));
  // The file holds no source for a window, so loading has to set it again.
  EXPECT_EQ((*loaded)[2].windowSource, WindowSource::signIn);

  // The same endpoints under another user, or under none, give a different account digest, and the
  // file is refused whole.
  EXPECT_FALSE(saved_models::load(file, session("bob@example.com", s.endpoints)));
  EXPECT_FALSE(saved_models::load(file, session(std::nullopt, s.endpoints)));
  // A discovery endpoint the file does not cover means the file does not cover the session.
  QuvEndpoint moved = gateway;
  // Only the closing slash is gone, yet the digest differs, since addresses are not normalized
  // before hashing.
  moved.baseURL = "https://gw.example";
  EXPECT_FALSE(saved_models::load(file, session("ada@example.com", {listed, moved})));
  // A session without discovery endpoints is covered by any file of its account.
  EXPECT_EQ(saved_models::load(file, session("ada@example.com", {})), std::vector<QuvModel>{});

  // A rewrite replaces the file whole and keeps it private even when someone widened it.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  // Saving no models still writes an entry for each discovery endpoint. That is why the load below
  // succeeds and returns just the two listed models instead of reporting that the session is not
  // covered.
  saved_models::save(file, s, {});
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(saved_models::load(file, s), (std::vector<QuvModel>{discovered("c1", listed), discovered("c2", listed)}));

  saved_models::forget(file);
  EXPECT_FALSE(std::filesystem::exists(file));
  // After the file is gone, loading gives nothing, not an empty list; an empty list would mean a
  // covered session without models.
  EXPECT_FALSE(saved_models::load(file, s));
  saved_models::forget(file);  // a missing file is no failure
}

TEST(SavedModels, MalformedFilesGiveNothing) {
  test::TempDir dir;
  const QuvSession s = session("u", {gateway});
  const std::string account = SHA256::hex("u");
  const std::string endpoint = SHA256::hex(gateway.baseURL);
  // Each call writes the same name again, so every case replaces the one before it.
  auto file = [&](const std::string& text) { return dir.write("org-models.json", text); };

  // From the third case on the account digest is right, so the refusal must come from the
  // endpoints: missing, not an array, an element without members, a stray 5 after a valid element,
  // models that are no array, and an endpoint that is no string. One bad element spoils the file
  // even when the needed endpoint was already read.
  for (const std::string& text : {
           std::string("not json"),
           std::string("[]"),
           R"({"account":")" + account + R"("})",
           R"({"account":")" + account + R"(","endpoints":{}})",
           R"({"account":")" + account + R"(","endpoints":[{}]})",
           R"({"account":")" + account + R"(","endpoints":[{"endpoint":")" + endpoint + R"(","models":[]},5]})",
           R"({"account":")" + account + R"(","endpoints":[{"endpoint":")" + endpoint + R"(","models":{}}]})",
           R"({"account":")" + account + R"(","endpoints":[{"endpoint":1,"models":[]}]})",
       }) {
    EXPECT_FALSE(saved_models::load(file(text), s)) << text;
  }

  // Inside a list, unusable models are skipped and unusable fields left empty; the later of two
  // elements for one endpoint wins.
  auto path = file(R"({"account":")" + account + R"(","endpoints":[{"endpoint":")" + endpoint +
                   R"(","models":[{"id":"old"}]},{"endpoint":")" + endpoint +
                   R"(","models":[{"id":""},{"id":5},"m",{"id":"a","context_window":4096.5,"vision":"yes"},)"
                   R"({"id":"b","context_window":1e30},{"id":"c","context_window":8192,"vision":false}]}]})");
  // "old" is gone because the second element replaces the first instead of adding to it. "a" loses
  // a fractional window and a textual vision, "b" a window beyond 64 bits, but both models stay;
  // only entries without a usable id are dropped.
  EXPECT_EQ(saved_models::load(path, s), (std::vector<QuvModel>{discovered("a", gateway), discovered("b", gateway),
                                                                discovered("c", gateway, 8192, false)}));

  // Bytes that are not UTF-8 are repaired before parsing, not refused.
  path = file(R"({"account":")" + account + R"(","endpoints":[{"endpoint":")" + endpoint +
              "\",\"models\":[{\"id\":\"m\xff\"}]}]}");
  // The single byte 0xFF becomes one U+FFFD, so the model survives under a changed id.
  EXPECT_EQ(saved_models::load(path, s), (std::vector<QuvModel>{discovered("m\uFFFD", gateway)}));
}

TEST(Preconnect, Origins) {
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases = {
      {"https://api.example.com/v1/chat?x=1#f", "openai", "https://api.example.com/"},
      {" HTTP://user:pw@Box.local:8080/v1 ", "openai", "http://box.local:8080/"},
      {"http://[::1]:11434", "ollama", "http://[::1]:11434/"},
      {"", "anthropic", "https://api.anthropic.com/"},
      {"  ", "openai", std::nullopt},
      {"ftp://files.example/", "openai", std::nullopt},
      {"not a url", "openai", std::nullopt},
  };
  // An origin keeps scheme, host and port, with scheme and host in lower case; user, password,
  // path, query and fragment are cut. An empty address falls back to the protocol's default
  // server, but one of blanks does not: it has no origin.
  for (const auto& [base, protocol, origin] : cases) EXPECT_EQ(Preconnect::origin(base, protocol), origin) << base;
}

TEST(Preconnect, OneHeadPerOriginEvery90Seconds) {
  test::HTTPServer server;
  // The 404 does not matter: a warm-up is after the open connection, not the content of the
  // answer.
  server.setHandler([](const test::RecordedRequest&) { return test::Response::text(404, "404 page not found"); });
  ManualClock clock;
  // The sender is passed in, so the test can look at each request before it really goes out to the
  // local server.
  Preconnect warmer(clock, [](const HTTPRequest& request, std::stop_token stop) {
    EXPECT_EQ(request.timeout, Preconnect::timeout);
    (void)key_redirect::data(request, std::move(stop));
  });
  warmer.warm(server.url("/v1"), "openai");
  warmer.warm(server.baseURL() + "/other/path", "openai");
  // The clock is moved by hand, so no real time passes. At 89 seconds the origin is still within
  // its interval, and the different paths above share one origin, so three calls make one request.
  clock.advance(89s);
  warmer.warm(server.baseURL(), "openai");
  ASSERT_EQ(server.requestCount(), 1u);
  auto first = server.requests()[0];
  EXPECT_EQ(first.method, "HEAD");
  EXPECT_EQ(first.target, "/");
  // The request goes out without the credentials of the endpoint.
  EXPECT_FALSE(first.hasHeader("Authorization"));

  // 89 + 1 = 90 seconds since the first request: the bound itself already counts as due.
  clock.advance(1s);
  warmer.warm(server.url("/v1"), "openai");
  EXPECT_EQ(server.requestCount(), 2u);

  // A failed warm-up still counts: the next try waits its 90 seconds too.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::HTTPServer().port());
  // The server that supplied this port was a temporary, destroyed at the end of that statement, so
  // connecting fails. The counter is a plain int read right after the calls, which relies on the
  // sender having finished when warm returns.
  int sent = 0;
  Preconnect counting(clock, [&](const HTTPRequest& request, std::stop_token stop) {
    ++sent;
    (void)key_redirect::data(request, std::move(stop));
  });
  // The second call has the same origin as the first and is held back, although the first attempt
  // failed. The ftp address has no origin, so it never reaches the sender: one in total.
  counting.warm(closed, "openai");
  counting.warm(closed + "/v1", "openai");
  counting.warm("ftp://x", "openai");
  EXPECT_EQ(sent, 1);
  // Asking whether an origin is due also records the time. The first call gives true and starts
  // the interval, so the same question 89 seconds later gives false even though nothing was sent.
  EXPECT_TRUE(counting.due("https://other.example/", clock.monotonic()));
  EXPECT_FALSE(counting.due("https://other.example/", clock.monotonic() + 89s));
}

}  // namespace
}  // namespace quv
