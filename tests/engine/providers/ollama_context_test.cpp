// Context-window sources and the Ollama look-ups: the loaded model from "/api/ps" first, then the
// Modelfile's num_ctx or a cloud model's maximum from "/api/show"; vision from "/api/show".
#include "engine/providers/ollama_context.h"

#include <gtest/gtest.h>

#include "support/fake_model_lists.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::HTTPServer;
using test::Response;
namespace fake_lists = test::fake_lists;
using ollama_context::Window;

const CurlHTTPClient client(5s);

// Sizes are passed as text and stand in the JSON as numbers, which lets a test use one that no
// int64_t can hold.
Response ps(const std::vector<fake_lists::Loaded>& loaded) { return Response::json(200, fake_lists::ollamaPs(loaded)); }
// The defaults describe a model with no extra model info and no vision, so a test states just the
// part it is about.
Response show(std::string_view parameters, std::string_view info = "", std::vector<std::string> caps = {"completion"}) {
  return Response::json(200, fake_lists::ollamaShow(parameters, info, caps));
}

TEST(WindowSource, KoreanLabels) {
  // The labels are matched character by character. The table is kept by hand, so a new source
  // needs a row here to be checked.
  const std::vector<std::pair<WindowSource, std::string_view>> labels = {
      {WindowSource::settings, "모델 표의 context_window"},
      {WindowSource::signIn, "로그인 서버의 모델 정보"},
      {WindowSource::endpoint, "provider의 모델 목록"},
      {WindowSource::ollamaLoaded, "Ollama 서버, 불러온 모델이 쓰는 크기 (/api/ps)"},
      {WindowSource::ollamaModelfile, "Ollama 서버, Modelfile num_ctx (/api/show)"},
      {WindowSource::ollamaCloud, "Ollama 클라우드 모델의 최대 크기 (/api/show)"},
      {WindowSource::claudeCLI, "claude CLI의 기본 크기"},
  };
  for (const auto& [source, label] : labels) EXPECT_EQ(windowSourceText(source), label);
}

TEST(OllamaContext, LoadedModelFirstWithoutAskingShow) {
  HTTPServer server;
  server.setHandler(test::routes({
      {"GET /api/ps", ps({{"llama3:latest", "8192"}, {"Qwen2:latest", "32768"}})},
      {"POST /api/show", show("num_ctx 4096")},
  }));
  // The slashes added to the base must not reach the request target. "qwen2" finds "Qwen2:latest",
  // the second element, because letter case and the ":latest" tag are both ignored.
  EXPECT_EQ(ollama_context::detect(server.baseURL() + "//", "qwen2", "sk", client),
            (Window{32768, WindowSource::ollamaLoaded}));
  auto seen = server.requests();
  // A single request proves that "/api/show" was not asked, though it would have answered with
  // 4096.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/api/ps");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk");
  // A GET has no body, so it names no content type.
  EXPECT_FALSE(seen[0].hasHeader("Content-Type"));
}

TEST(OllamaContext, UnusableLoadedSizesFallThroughToShow) {
  HTTPServer server;
  // Both "name" and "model" are consulted; a size of 0 or a fraction is passed over for a later element.
  server.setHandler(test::routes({
      {"GET /api/ps", Response::json(200, R"({"models":[{"name":"x","model":"qwen2","context_length":0},)"
                                          R"({"name":"qwen2:latest","context_length":4096.5},"qwen2",)"
                                          R"({"name":"QWEN2","context_length":8192}]})")},
  }));
  // No "/api/show" route exists yet, so 8192 can come only from the last element: the earlier ones
  // offer 0, then 4096.5, then a bare string that is no object.
  EXPECT_EQ(ollama_context::detect(server.baseURL(), "qwen2:latest", std::nullopt, client),
            (Window{8192, WindowSource::ollamaLoaded}));

  // ":latest" is dropped once, on both sides; a tag other than latest must match itself.
  server.setHandler(test::routes({
      {"GET /api/ps", ps({{"llama3:8b", "8192"}, {"huge", "9223372036854775808"}})},
      {"POST /api/show", show("stop \"<|eot_id|>\"\nnum_ctx                        16384\n")},
  }));
  // "llama3" does not match "llama3:8b". "huge" does match, but its size is one more than the
  // largest int64_t, so it is unusable. Both end at the Modelfile's 16384.
  for (std::string_view model : {"llama3", "huge"}) {
    EXPECT_EQ(ollama_context::detect(server.baseURL(), model, "", client),
              (Window{16384, WindowSource::ollamaModelfile}))
        << model;
  }
  auto seen = server.requests();
  // One request from the first look-up, then two from each pass of the loop. Index 2 is therefore
  // the first "/api/show", sent for "llama3"; changing the handler does not clear the record.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[2].target, "/api/show");
  EXPECT_EQ(seen[2].method, "POST");
  EXPECT_EQ(seen[2].body, R"({"model":"llama3"})");  // the name as passed in
  EXPECT_EQ(seen[2].header("Content-Type"), "application/json");
  EXPECT_FALSE(seen[2].hasHeader("Authorization"));  // an empty key sends none
}

TEST(OllamaContext, ModelfileParameters) {
  // In the second case the scan passes over a missing value, a word, zero, the upper-case name and
  // a negative number, then takes +2048 and ignores the word after it. In the third, 1e5 is not a
  // whole number in digits and the long one overflows, so nothing is found.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"stop \"<|im_end|>\"\nnum_ctx \t 16384", 16384},
      {"num_ctx\nnum_ctx big\nnum_ctx 0\nNUM_CTX 99\nnum_ctx -5\nnum_ctx +2048 extra", 2048},
      {"\n\n  \nnum_ctx 1e5\nnum_ctx 99999999999999999999\ntemperature 0.7", std::nullopt},
      {"", std::nullopt},
  };
  HTTPServer server;
  for (const auto& [parameters, size] : cases) {
    // With no "/api/ps" route the first look-up yields nothing, and the result depends on the
    // parameters alone.
    server.setHandler(test::routes({{"POST /api/show", show(parameters)}}));
    auto found = ollama_context::detect(server.baseURL(), "llama3", std::nullopt, client);
    if (size) {
      EXPECT_EQ(found, (Window{*size, WindowSource::ollamaModelfile})) << parameters;
    } else {
      EXPECT_EQ(found, std::nullopt) << parameters;
    }
  }
}

TEST(OllamaContext, CloudModelsOnlyUseTheirModelInfo) {
  HTTPServer server;
  // "zeta" comes first in the reply, before "gptoss", yet 4096 must not win: the order of the keys
  // decides, not their place in the text.
  server.setHandler(test::routes({
      {"POST /api/show",
       show("", R"("general.architecture":"gptoss","zeta.context_length":4096,"gptoss.context_length":131072,)"
                R"("alpha.context_length":0)")},
  }));
  // Keys are taken in ascending order: the unusable "alpha" first, then "gptoss".
  for (std::string_view model : {"gpt-oss:120b-cloud", "GPT-OSS:120B:CLOUD"}) {
    EXPECT_EQ(ollama_context::detect(server.baseURL(), model, std::nullopt, client),
              (Window{131072, WindowSource::ollamaCloud}))
        << model;
  }
  // The server gives the same reply, but the name has no cloud ending. The model's maximum is then
  // not taken as its window, and the answer stays unknown.
  EXPECT_EQ(ollama_context::detect(server.baseURL(), "gpt-oss:120b", std::nullopt, client), std::nullopt);
}

TEST(OllamaContext, ServersThatCannotSay) {
  HTTPServer server;
  // Two ways to fail: an error status, and a reply that is valid JSON but an array where an object
  // is expected. Both end as "unknown", not as an error for the caller.
  server.setHandler(test::routes({
      {"GET /api/ps", Response::text(500, "boom")},
      {"POST /api/show", Response::json(200, "[]")},
  }));
  EXPECT_EQ(ollama_context::detect(server.baseURL(), "m", std::nullopt, client), std::nullopt);
  EXPECT_EQ(ollama_context::vision(server.baseURL(), "m", std::nullopt, client), std::nullopt);
  EXPECT_EQ(server.requestCount(), 3u);  // ps, then show; then show for vision

  // The temporary server is gone at the end of this statement, which leaves a port where nothing
  // listens and connecting fails.
  const std::string closed = "http://127.0.0.1:" + std::to_string(HTTPServer().port());
  EXPECT_EQ(ollama_context::detect(closed, "m", std::nullopt, client), std::nullopt);
  EXPECT_EQ(ollama_context::vision(closed, "m", std::nullopt, client), std::nullopt);
  EXPECT_EQ(ollama_context::detect("not a url", "m", std::nullopt, client), std::nullopt);
}

TEST(OllamaContext, Vision) {
  // False and unknown are kept apart: a capability list without "vision" means no, while a missing
  // list or one of the wrong type means unknown. An explicit supports_vision of true outweighs a
  // list that lacks it.
  const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
      {R"({"capabilities":["completion"]})", false},
      {R"({"capabilities":["completion","vision"]})", true},
      {R"({})", std::nullopt},
      {R"({"supports_vision":true,"capabilities":["completion"]})", true},
      {R"({"capabilities":"vision"})", std::nullopt},
      {fake_lists::ollamaShow("", "", {"completion", "vision", "tools"}), true},
  };
  HTTPServer server;
  for (const auto& [body, expected] : cases) {
    server.setHandler(test::routes({{"POST /api/show", Response::json(200, body)}}));
    EXPECT_EQ(ollama_context::vision(server.baseURL(), "llava", "k", client), expected) << body;
  }
  // Copied out of the list, so it stays valid after the expression ends; it is the request of the
  // last case.
  auto last = server.requests().back();
  EXPECT_EQ(last.body, R"({"model":"llava"})");
  EXPECT_EQ(last.header("Authorization"), "Bearer k");
}

}  // namespace
}  // namespace quv
