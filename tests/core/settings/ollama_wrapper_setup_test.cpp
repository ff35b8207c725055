// The Codex and Copilot wrapper set-up over stand-in CLIs (shell scripts that print a version, fail, or are
// replaced), a scripted model listing and a scripted loopback Ollama server, checking the cache file after
// every case; the background refresh's race with a later load and with quit; and one smoke load with the
// installed CLIs.
#include "core/settings/ollama_wrapper_setup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>

#include "core/settings/quv_strings.h"
#include "engine/agentcli/claude_cache.h"
#include "engine/agentcli/claude_probes.h"
#include "engine/base/files.h"
#include "engine/agentcli/ollama_wrapper_cache.h"
#include "support/http_server.h"
#include "support/loopback_port.h"
#include "support/node_peers.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
namespace setup = ollama_wrapper_setup;
using namespace std::chrono_literals;

const OllamaWrapper& codex() { return OllamaWrapper::codex(); }
// The two servers differ in port and so in cache digest. Nothing connects to them, as the tests
// that use them script the listing.
const UserModelRow kServerA{.id = "a", .provider = "ollama", .baseURL = "http://127.0.0.1:1"};
const UserModelRow kServerB{.id = "b", .provider = "ollama", .baseURL = "http://127.0.0.1:2"};

// A scripted model listing: answers in order (the last one repeats), counted; a gate can hold a call.
class Listing {
 public:
  using Answer = std::expected<std::vector<std::string>, std::string>;
  // Needs at least one answer, since the last one is repeated by way of size() - 1.
  explicit Listing(std::vector<Answer> answers) : answers_(std::move(answers)) {}

  // The returned function holds a pointer to this object and may run later on a refresh's thread.
  // A test therefore has to wait for the refreshes, or stop them, before its Listing goes out of
  // scope.
  setup::List list() {
    return [this](const UserModelRow& server, const std::optional<std::string>&, std::stop_token stop) -> Answer {
      std::unique_lock guard(lock_);
      servers_.push_back(server.address());
      // Counted before the gate, so waitForCalls can see a call that is being held. Indexes start
      // at 0: holdCall(1) holds the second call, and waitForCalls(2) returns once it has arrived.
      const std::size_t index = calls_++;
      changed_.notify_all();
      if (holdAt_ && *holdAt_ == index) {
        // Waiting gives up the lock, so release() and calls() work meanwhile. The wait ends on
        // release or on a stop request, whichever comes first.
        changed_.wait(guard, stop, [&] { return released_; });
        // A stopped call returns an error, not a list, so the refresh has nothing to store.
        if (stop.stop_requested()) return std::unexpected(std::string("stopped"));
      }
      // With two answers, calls 0, 1 and 2 get answers 0, 1 and 1.
      return answers_[std::min(index, answers_.size() - 1)];
    };
  }
  // Written without the lock, so set it between loads, while no call is running.
  void holdCall(std::size_t index) { holdAt_ = index; }
  // The gate stays open from here on; a later call with the held index would not wait.
  void release() {
    std::lock_guard guard(lock_);
    released_ = true;
    changed_.notify_all();
  }
  void waitForCalls(std::size_t count) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return calls_ >= count; });
  }
  std::size_t calls() {
    std::lock_guard guard(lock_);
    return calls_;
  }

 private:
  std::mutex lock_;
  // The _any kind is needed for the wait that takes a stop token, which std::condition_variable
  // does not offer.
  std::condition_variable_any changed_;
  std::vector<Answer> answers_;
  std::vector<std::string> servers_;
  std::size_t calls_ = 0;
  std::optional<std::size_t> holdAt_;
  bool released_ = false;
};

class WrapperSetup : public ::testing::Test {
 protected:
  // The destructor body runs before the members are destroyed, so no refresh can still be writing
  // its cache once dir_ goes. It also makes a refresh that will not stop within ten seconds a
  // failure of the test.
  ~WrapperSetup() override { EXPECT_TRUE(refreshes_.stopAll(10s)); }

  // A stand-in CLI that counts its runs and answers "--version" with `answer` and `status`.
  std::string cli(std::string_view answer, int status = 0, std::string_view padding = "") {
    // Every call writes the same path, so a second call replaces the CLI as an update would. The
    // padding sits in a shell comment: it changes the file's size and nothing the script does.
    // Each run adds a line to the runs file before answering, so failing runs count as well.
    const fs::path path = dir_.write("bin/codex", "#!/bin/sh\n# " + std::string(padding) + "\necho run >> '" +
                                                      (dir_.path() / "runs").string() + "'\necho '" +
                                                      std::string(answer) + "'\nexit " + std::to_string(status) + "\n");
    ::chmod(path.c_str(), 0755);
    return path.string();
  }
  std::size_t runs() const {
    // The file appears with the first run, so its absence means none.
    if (!fs::exists(dir_.path() / "runs")) return 0;
    const std::string text = dir_.read("runs");
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  setup::State load(const std::optional<std::string>& path, Listing& listing, const UserModelRow& server = kServerA,
                    bool fresh = false) {
    // Each load gets a new request but the same cache file and refresh registry, so what one load
    // stores is there for the next. A path of nullopt plays a CLI that was not found.
    setup::Request request{.wrapper = codex(),
                           .environment = {{"PATH", "/usr/bin:/bin"}},
                           .cache = cache(),
                           .server = server,
                           .fresh = fresh,
                           .locate = [path](std::stop_token) { return path; },
                           .list = listing.list(),
                           .refreshes = &refreshes_};
    return setup::load(request);
  }
  // Nothing here creates the data folder, so storing a cache includes making its folder.
  fs::path cache() const { return dir_.path() / "data" / codex().cacheName(); }
  // Read from disk at each check, so the tests see what was really saved.
  OllamaWrapperCache record() const { return OllamaWrapperCache::read(cache()); }
  // Made from the address alone: two rows with different ids and one address share a digest.
  static std::string digest(const UserModelRow& server) { return OllamaWrapperCache::serverDigest(server.address()); }

  test::TempDir dir_;
  // Declared after dir_ and so destroyed before it.
  RunRegistry refreshes_;
};

TEST(OllamaWrapperSetup, SwitchAndRows) {
  // Just the JSON value true turns a wrapper on. The string "true", the number 1, another
  // wrapper's switch, a "wrappers" that is no object and a missing one all leave it off.
  const struct {
    std::string settings;
    bool on;
  } cases[] = {{R"({"wrappers": {"codex": true}})", true}, {R"({"wrappers": {"codex": "true"}})", false},
               {R"({"wrappers": {"codex": 1}})", false},   {R"({"wrappers": {"copilot": true}})", false},
               {R"({"wrappers": true})", false},           {"{}", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(setup::enabled(codex(), *JSONValue::parse(c.settings)->asObject()), c.on) << c.settings;
  }
  EXPECT_EQ(setup::key(OllamaWrapper::copilot()), (SettingsKeyPath{"wrappers", "copilot"}));

  const setup::State good{"/bin/codex", kServerA, {"llama3", "qwen"}, std::nullopt};
  const auto rows = good.rows(codex());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], codex().entry("/bin/codex", "llama3", kServerA));
  // The row's id is the wrapper's name, a slash and the model: "qwen" becomes "codex/qwen".
  EXPECT_EQ(rows[1].id, "codex/qwen");
  // All three states have a model to show, so the empty result comes from the problem, the missing
  // server or the missing path. Rows need both path and server and no problem.
  EXPECT_TRUE((setup::State{"/bin/codex", kServerA, {"m"}, "problem"}).rows(codex()).empty());
  EXPECT_TRUE((setup::State{"/bin/codex", std::nullopt, {"m"}, std::nullopt}).rows(codex()).empty());
  EXPECT_TRUE((setup::State{std::nullopt, kServerA, {"m"}, std::nullopt}).rows(codex()).empty());
}

TEST_F(WrapperSetup, CLIFaults) {
  // This listing would answer if asked; the count of 0 further down shows that none of these CLI
  // faults gets as far as the server.
  Listing listing({std::vector<std::string>{"m"}});
  EXPECT_EQ(load(std::nullopt, listing),
            (setup::State{std::nullopt, std::nullopt, {}, "codex wrapper: codex CLI not found on PATH"}));
  EXPECT_FALSE(fs::exists(cache()));

  // The printed version is a good one, so the exit status alone makes this a failure. Nothing is
  // cached, and the next load will run the CLI again.
  const std::string failing = cli("codex-cli 0.142.4", 1);
  EXPECT_EQ(load(failing, listing),
            (setup::State{failing, std::nullopt, {}, "codex wrapper: `codex --version` failed"}));
  EXPECT_FALSE(fs::exists(cache()));

  const std::string old = cli("codex-cli 0.100.0");
  const setup::State outside = load(old, listing);
  EXPECT_EQ(outside, (setup::State{old, std::nullopt, {}, codex().versionProblem("codex-cli 0.100.0")}));
  // The version query worked, so stamp and version are kept even though the version is refused.
  // The digest and the models are empty because no server was asked.
  EXPECT_EQ(record(), (OllamaWrapperCache{ClaudeCache::stamp(old), "codex-cli 0.100.0", "", {}}));
  EXPECT_EQ(listing.calls(), 0u);
  // The same CLI again: the cached version, no run.
  const std::size_t before = runs();
  // The version now comes from the cache and is judged again, with the same problem as the result.
  EXPECT_EQ(load(old, listing), outside);
  EXPECT_EQ(runs(), before);
}

TEST_F(WrapperSetup, ListsCachesAndRefreshes) {
  // The first answer serves the first load and the second one the refresh. The longer second list
  // shows which of the two a state or a cache came from.
  Listing listing({std::vector<std::string>{"llama3", "qwen"}, std::vector<std::string>{"llama3", "qwen", "new"}});
  const std::string path = cli("codex-cli 0.142.4");
  // Without a cache, the load itself runs the CLI and asks the server before it returns.
  EXPECT_EQ(load(path, listing), (setup::State{path, kServerA, {"llama3", "qwen"}, std::nullopt}));
  const OllamaWrapperCache first{ClaudeCache::stamp(path), "codex-cli 0.142.4", digest(kServerA), {"llama3", "qwen"}};
  EXPECT_EQ(record(), first);
  EXPECT_EQ(runs(), 1u);

  // Unchanged CLI and server: the cache answers at once; the refresh stores the new list for next time.
  EXPECT_EQ(load(path, listing), (setup::State{path, kServerA, {"llama3", "qwen"}, std::nullopt}));
  // The refresh works in the background, so the counts and the cache can be checked only once it
  // has ended.
  ASSERT_TRUE(refreshes_.waitIdle(30s));
  EXPECT_EQ(runs(), 1u);
  EXPECT_EQ(listing.calls(), 2u);
  EXPECT_EQ(record().models, (std::vector<std::string>{"llama3", "qwen", "new"}));

  // `fresh` asks even when the cache fits.
  EXPECT_EQ(load(path, listing, kServerA, true).models, (std::vector<std::string>{"llama3", "qwen", "new"}));
  EXPECT_EQ(listing.calls(), 3u);
  ASSERT_TRUE(refreshes_.waitIdle(30s));

  // A replaced executable (new size and time) runs "--version" again.
  const std::string replaced = cli("codex-cli 0.142.9", 0, "padding to change the size");
  // Moves the time on by ten seconds, so the stamp differs however close together the two files
  // were written.
  fs::last_write_time(replaced, fs::last_write_time(replaced) + 10s);
  EXPECT_EQ(load(replaced, listing).problem, std::nullopt);
  // Two runs in all: one for the first executable and one for its replacement, none for the loads
  // and refreshes between.
  EXPECT_EQ(runs(), 2u);
  ASSERT_TRUE(refreshes_.waitIdle(30s));
  EXPECT_EQ(record().cli, ClaudeCache::stamp(replaced));
  EXPECT_EQ(record().version, "codex-cli 0.142.9");
}

TEST_F(WrapperSetup, ServerFaults) {
  const std::string path = cli("codex-cli 0.142.4");
  Listing forA({std::vector<std::string>{"a1"}});
  // Fills the cache with A's digest and model, which the loads for B below must not show as B's.
  ASSERT_EQ(load(path, forA).models, std::vector<std::string>{"a1"});
  ASSERT_TRUE(refreshes_.waitIdle(30s));

  // Server B does not answer: A's digest and models stay.
  Listing down({std::unexpected(std::string("connection refused"))});
  // The problem comes from the string table, not from the listing's own error text. The state
  // names no server and no models, although the cache still has A's.
  EXPECT_EQ(load(path, down, kServerB),
            (setup::State{path, std::nullopt, {}, QuvStrings::t("desktop.ollama.unreachable")}));
  EXPECT_EQ(record(), (OllamaWrapperCache{ClaudeCache::stamp(path), "codex-cli 0.142.4", digest(kServerA), {"a1"}}));

  // B answers with no models: the cache holds the empty list, so the next load asks again.
  Listing empty({std::vector<std::string>{}});
  const setup::State none = load(path, empty, kServerB);
  EXPECT_EQ(none, (setup::State{path, std::nullopt, {}, "codex wrapper: the Ollama server has no models"}));
  // B did answer, so the cache now belongs to B, and A's model is gone with A's digest.
  EXPECT_EQ(record(), (OllamaWrapperCache{ClaudeCache::stamp(path), "codex-cli 0.142.4", digest(kServerB), {}}));
  EXPECT_EQ(load(path, empty, kServerB), none);
  // One call for each load: an empty cached list is not taken as an answer, and no refresh was
  // started that would have added a third.
  EXPECT_EQ(empty.calls(), 2u);
}

TEST_F(WrapperSetup, ARefreshNeverWritesUnderAnotherServer) {
  const std::string path = cli("codex-cli 0.142.4");
  Listing forA({std::vector<std::string>{"a1"}, std::vector<std::string>{"a2"}});
  ASSERT_EQ(load(path, forA).models, std::vector<std::string>{"a1"});
  // Set after the first load has used call 0, so the call held is that of the refresh which the
  // next load starts.
  forA.holdCall(1);
  ASSERT_EQ(load(path, forA).models, std::vector<std::string>{"a1"});
  // Without this wait, B's load could finish before the refresh has begun, and there would be no
  // race to test.
  forA.waitForCalls(2);  // A's refresh is asking

  Listing forB({std::vector<std::string>{"b1"}});
  // Returns while A's refresh is still held, so a refresh that waits for its server does not block
  // a load. From here the cache is B's.
  ASSERT_EQ(load(path, forB, kServerB).models, std::vector<std::string>{"b1"});
  // Now "a2" arrives late, for a server the cache no longer belongs to.
  forA.release();
  ASSERT_TRUE(refreshes_.waitIdle(30s));
  // Neither A's digest nor "a2" may show up: a refresh has to drop its list when the cache has
  // passed to another server in the meantime.
  EXPECT_EQ(record(), (OllamaWrapperCache{ClaudeCache::stamp(path), "codex-cli 0.142.4", digest(kServerB), {"b1"}}));
}

TEST_F(WrapperSetup, QuitStopsAWaitingRefresh) {
  const std::string path = cli("codex-cli 0.142.4");
  Listing listing({std::vector<std::string>{"a1"}, std::vector<std::string>{"a2"}});
  ASSERT_EQ(load(path, listing).models, std::vector<std::string>{"a1"});
  // This gate is never released, so the stop request is all that can end the waiting call.
  listing.holdCall(1);
  ASSERT_EQ(load(path, listing).models, std::vector<std::string>{"a1"});
  listing.waitForCalls(2);
  // Read while the refresh is held in its call, so no write can fall between this and the stop.
  const OllamaWrapperCache before = record();
  // True means that the refresh ended within the second, as it must for quitting not to hang on a
  // silent server.
  EXPECT_TRUE(refreshes_.stopAll(1s));
  EXPECT_EQ(refreshes_.active(), 0u);
  EXPECT_EQ(record(), before);
}

TEST_F(WrapperSetup, ListingOverTheOllamaWire) {
  const std::string path = cli("codex-cli 0.142.4");
  test::HTTPServer server;
  const UserModelRow row{
      .id = "s", .provider = "ollama", .baseURL = "http://127.0.0.1:" + std::to_string(server.port())};
  // The 200 ms limit is short so that the delayed answer below, 2000 ms, runs into it without
  // slowing the test much.
  const auto list = setup::ollamaModels(200ms);
  // No key, and a default stop token, which never asks to stop.
  const auto names = [&](const UserModelRow& at) { return list(at, std::nullopt, {}); };

  // An item may give its name as "name" or as "model"; one of each is sent, and both are listed in
  // order.
  server.respond(test::Response::json(200, R"({"models": [{"name": "llama3:8b"}, {"model": "qwen2"}]})"));
  EXPECT_EQ(names(row), (std::vector<std::string>{"llama3:8b", "qwen2"}));
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_EQ(server.requests()[0].target, "/api/tags");
  // An empty list is an answer and not an error. It is setup::load that turns it into the "no
  // models" problem.
  server.respond(test::Response::json(200, R"({"models": []})"));
  EXPECT_EQ(names(row), std::vector<std::string>{});
  server.respond(test::Response::text(500, "boom"));
  EXPECT_FALSE(names(row));
  // Status and headers are good but the body comes too late, so the time limit must cover reading
  // the body too.
  server.respond(test::Response{200, {{"content-type", "application/json"}}, {test::Delay{2000ms}, test::Piece{"{}"}}});
  EXPECT_FALSE(names(row));
  // A port where nothing listens, so the connection itself fails, unlike the cases above.
  const UserModelRow nobody{
      .id = "n", .provider = "ollama", .baseURL = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort())};
  EXPECT_FALSE(names(nobody));

  // The server row from OLLAMA_HOST, through a whole load with the default listing.
  server.respond(test::Response::json(200, R"({"models": [{"name": "phi"}]})"));
  // The variable has host and port without a scheme; the wrapper makes the server row from it.
  const UserModelRow fromHost =
      OllamaWrapper::server({{"OLLAMA_HOST", "127.0.0.1:" + std::to_string(server.port())}}, {});
  // No list is given, so the request's default listing asks the HTTP server, with five seconds in
  // place of the 200 ms used above.
  setup::Request request{.wrapper = codex(),
                         .cache = cache(),
                         .server = fromHost,
                         .locate = [path](std::stop_token) { return std::optional<std::string>(path); },
                         .listTimeout = 5000ms,
                         .refreshes = &refreshes_};
  EXPECT_EQ(setup::load(request), (setup::State{path, fromHost, {"phi"}, std::nullopt}));
  EXPECT_EQ(record().server, digest(fromHost));
}

TEST_F(WrapperSetup, SmokeWithTheInstalledCLIs) {
  const fs::path codexPath =
      test::peersFolder() / "node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex";
  const fs::path copilotPath = test::peersFolder() / "node_modules/@github/copilot-linux-x64/copilot";
  // Both are needed, and without them the test is skipped, not failed, so it can run on machines
  // that lack the CLIs.
  if (!fs::exists(codexPath) || !fs::exists(copilotPath)) GTEST_SKIP() << "the CLIs are not installed here";
  // Copilot's first start unpacks it, which may take longer than the version query allows: one run of each
  // beforehand, under the folder's lock, since the installed-CLI tests share the folder.
  const fs::path cacheHome = QUV_CLI_CACHE_DIR;
  // The folder has to exist before it can be locked; 0700 keeps it to its owner.
  ASSERT_TRUE(files::ensureFolder(cacheHome, 0700));
  {
    // Held to the end of this block, so other tests wait for the warm-up runs but not for the
    // loads that follow.
    files::FolderLock lock(cacheHome);
    ASSERT_TRUE(lock.held());
    // Also a warm start for both, so that a loaded machine's cold start does not meet the query's limit.
    for (const fs::path& program : {copilotPath, codexPath}) {
      // The program is started by its full path, so PATH can name a folder that does not exist.
      auto warmed = claude_cli::run(program.string(), {"--version"},
                                    {{"XDG_CACHE_HOME", cacheHome.string()}, {"PATH", "/nonexistent"}}, std::nullopt,
                                    std::nullopt, 300);
      ASSERT_TRUE(warmed) << warmed.error().description;
    }
  }
  Environment env = currentEnvironment();
  // The same cache folder as in the warm-up, so the version query finds Copilot already unpacked.
  env["XDG_CACHE_HOME"] = cacheHome.string();
  for (const auto& [wrapper, path] :
       {std::pair{&OllamaWrapper::codex(), codexPath}, std::pair{&OllamaWrapper::copilot(), copilotPath}}) {
    // The CLIs are real but the listing is scripted, so no Ollama server is needed.
    Listing listing({std::vector<std::string>{"llama3"}});
    // Each wrapper has a cache name of its own in the test's folder, so both loads start without a
    // cache and really run the CLI.
    setup::Request request{.wrapper = *wrapper,
                           .environment = env,
                           .cache = dir_.path() / wrapper->cacheName(),
                           .server = kServerA,
                           .locate = [p = path.string()](std::stop_token) { return std::optional<std::string>(p); },
                           .list = listing.list(),
                           .refreshes = &refreshes_};
    const setup::State state = setup::load(request);
    // No problem also means that the installed version is one the wrapper accepts.
    EXPECT_EQ(state, (setup::State{path.string(), kServerA, {"llama3"}, std::nullopt})) << state.problem.value_or("");
    // Which version is stored depends on the installed CLI, so the check is just that there is
    // one.
    EXPECT_FALSE(OllamaWrapperCache::read(request.cache).version.empty());
  }
}

}  // namespace
}  // namespace quv
