// The telemetry settings: the route table over loaded settings and an in-memory key store, the Langfuse
// keys' lookup and labels, the identity traces carry, and the git e-mail read from a real repository and
// from stand-in programs that fail or never end.
#include "core/settings/telemetry_settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/base/sha256.h"
#include "settings_topic_fixtures.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using Route = TelemetryRoute;
using Kind = LangfuseKeys::Kind;

// nullopt leaves the telemetry key out altogether, which the route table treats differently from
// the text "null", a key that is present with a JSON null. The parse result is dereferenced
// unchecked, so the argument must be valid JSON.
LoadedSettings settings(std::optional<std::string_view> telemetry) {
  LoadedSettings loaded;
  if (telemetry) loaded.merged = JSONObject{{"telemetry", *JSONValue::parse(*telemetry)}};
  return loaded;
}

// An organization server relays whatever the telemetry setting says. A personal one relays when
// the key is absent, is off for false or null, and needs Langfuse keys once the setting is
// enabled. Without a known server the route is off unless the setting enables it. An Off without a
// text is a plain choice; one with a text names what stopped the route.
TEST(TelemetryRoute, Table) {
  auto store = std::make_shared<test::MemorySecretStore>();
  // The three key sets share a store that stays empty, so they differ only in the variables passed
  // in.
  const LangfuseKeys none(store, {});
  const LangfuseKeys both(store, {{"LANGFUSE_PUBLIC_KEY", "pk"}, {"LANGFUSE_SECRET_KEY", "sk"}});
  const LangfuseKeys publicOnly(store, {{"LANGFUSE_PUBLIC_KEY", "pk"}});
  const std::string on = R"({"enabled": true})";
  const std::optional<std::string> org = "organization", personal = "personal";
  const std::string missing = "Langfuse 키가 없습니다: ";
  const struct {
    std::optional<std::string> server;
    std::optional<std::string> telemetry;
    const LangfuseKeys* keys;
    Route route;
  } cases[] = {
      {org, on, &both, {Route::Relay{}}},
      {org, "false", &none, {Route::Relay{}}},
      {personal, std::nullopt, &none, {Route::Relay{}}},
      {personal, "false", &none, {Route::Off{}}},
      {personal, "null", &none, {Route::Off{}}},
      {std::nullopt, std::nullopt, &both, {Route::Off{}}},
      {std::string("other"), std::nullopt, &both, {Route::Off{}}},
      {std::nullopt, "true", &both, {Route::Off{TelemetryConfig::parse(JSONValue(true)).error().description}}},
      {std::nullopt,
       R"({"enabled": true, "langfuse": {"host": "ftp://h"}})",
       &both,
       {Route::Off{std::string(Route::badHost)}}},
      {std::nullopt,
       R"({"enabled": true, "langfuse": {"host": "http://"}})",
       &both,
       {Route::Off{std::string(Route::badHost)}}},
      {std::nullopt,
       R"({"enabled": true, "langfuse": {"host": "http://lf.example.com"}})",
       &both,
       {Route::Off{std::string(Route::hostInClear)}}},
      {std::nullopt,
       on,
       &none,
       {Route::Off{
           missing +
           "공개 키(환경 변수 LANGFUSE_PUBLIC_KEY 또는 키링), 비밀 키(환경 변수 LANGFUSE_SECRET_KEY 또는 키링)"}}},
      {personal, on, &publicOnly, {Route::Off{missing + "비밀 키(환경 변수 LANGFUSE_SECRET_KEY 또는 키링)"}}},
      {std::nullopt,
       on,
       &both,
       {Route::Langfuse{"http://localhost:3000", "pk", "sk", *TelemetryConfig::parse(*JSONValue::parse(on))}}},
      {std::nullopt,
       R"({"enabled": true, "langfuse": {"host": "HTTPS://lf.example.com"}})",
       &both,
       {Route::Langfuse{"HTTPS://lf.example.com", "pk", "sk",
                        *TelemetryConfig::parse(*JSONValue::parse(
                            R"({"enabled": true, "langfuse": {"host": "HTTPS://lf.example.com"}})"))}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Route::resolve(c.server, settings(c.telemetry), *c.keys), c.route)
        << c.server.value_or("-") << " " << c.telemetry.value_or("(missing)");
  }
  EXPECT_EQ((Route{Route::Relay{}}).label(), "quv-api");
  EXPECT_EQ((Route{Route::Off{"x"}}).label(), "");
  // Index 7 is the row whose telemetry is the bare value true. Its expected text is taken from the
  // parser's own error, so that row would also pass with an empty message; this line rules that
  // out. Inserting a row above it shifts the index.
  EXPECT_EQ(std::get<Route::Off>(cases[7].route.value).problem.value_or("").empty(), false);
}

TEST(LangfuseKeys, RenamedVariableAndStoredKeys) {
  auto store = std::make_shared<test::MemorySecretStore>();
  const std::string text = R"({"enabled": true, "langfuse": {"public_key_env": "MY_PUBLIC"}})";
  const TelemetryConfig config = *TelemetryConfig::parse(*JSONValue::parse(text));
  // Once public_key_env names MY_PUBLIC, the default variable is no longer consulted, which is why
  // its value must not turn up. The secret variable is present but empty and counts as having no
  // key.
  const LangfuseKeys keys(store,
                          {{"MY_PUBLIC", "pk-env"}, {"LANGFUSE_PUBLIC_KEY", "ignored"}, {"LANGFUSE_SECRET_KEY", ""}});
  EXPECT_EQ(keys.key(Kind::publicKey, config), "pk-env");
  EXPECT_EQ(keys.label(Kind::publicKey, config), "환경 변수 MY_PUBLIC");
  EXPECT_EQ(keys.label(Kind::secretKey, config), "없음");
  EXPECT_EQ(Route::resolve(std::nullopt, settings(text), keys),
            (Route{Route::Off{"Langfuse 키가 없습니다: 비밀 키(환경 변수 LANGFUSE_SECRET_KEY 또는 키링)"}}));

  // A variable set but empty: the stored key, trimmed when stored.
  ASSERT_TRUE(keys.store(" sk-stored\n", Kind::secretKey));
  EXPECT_EQ(store->values.at("langfuse-secret"), "sk-stored");
  EXPECT_EQ(keys.key(Kind::secretKey, config), "sk-stored");
  EXPECT_EQ(keys.label(Kind::secretKey, config), "키링");
  EXPECT_EQ(Route::resolve(std::nullopt, settings(text), keys),
            (Route{Route::Langfuse{"http://localhost:3000", "pk-env", "sk-stored", config}}));

  store->failReads = true;
  // The secret is still in the map, so nullopt comes from the failed read: stored() reports a
  // store error as no key. forget(), in contrast, lets the caller see the failure.
  EXPECT_EQ(keys.stored(Kind::secretKey), std::nullopt);
  store->failWrites = true;
  EXPECT_FALSE(keys.forget(Kind::secretKey));
  EXPECT_EQ(LangfuseKeys::fromRaw("secret"), Kind::secretKey);
  EXPECT_EQ(LangfuseKeys::fromRaw("Secret"), std::nullopt);
}

TEST(TelemetryIdentity, Table) {
  // The expected fallback depends on the machine running the test, so it is built from the same
  // two functions: login@host, or the login alone when there is no host name.
  const auto login = telemetry_identity::loginName();
  ASSERT_TRUE(login);
  const auto host = telemetry_identity::hostName();
  const std::string os = *login + (host ? "@" + *host : "");
  // 309 letters plus the 12 characters of "@example.com". At this length the e-mail is passed over
  // and the identity falls back to the login, as if none had been given.
  const std::string longEmail = std::string(309, 'a') + "@example.com";  // 321 characters
  ASSERT_EQ(longEmail.size(), 321u);
  TelemetryConfig config;
  // The plain row shows that the e-mail is trimmed. In mode none the name is blank but the source
  // still says git-email, and the hash mode also applies to the fallback, which is hashed as a
  // whole.
  const struct {
    TelemetryConfig::Identity mode;
    std::optional<std::string> email;
    TraceIdentity identity;
  } cases[] = {
      {TelemetryConfig::Identity::plain, " me@example.com ", {"me@example.com", "git-email"}},
      {TelemetryConfig::Identity::hash, "me@example.com", {SHA256::hex("me@example.com"), "git-email"}},
      {TelemetryConfig::Identity::none, "me@example.com", {"", "git-email"}},
      {TelemetryConfig::Identity::hash, longEmail, {SHA256::hex(os), "os"}},
      {TelemetryConfig::Identity::plain, std::nullopt, {os, "os"}},
  };
  for (const auto& c : cases) {
    config.identity = c.mode;
    EXPECT_EQ(telemetry_identity::resolve(config, c.email), c.identity) << c.email.value_or("-");
  }
}

// A program at `name` in the folder running `script` under /bin/sh.
std::string program(const test::TempDir& dir, std::string_view name, std::string_view script) {
  // The #! line must be the very first bytes of the file for the system to start it through
  // /bin/sh, and the mode set next makes it executable.
  const fs::path path = dir.write(name, "#!/bin/sh\n" + std::string(script) + "\n");
  ::chmod(path.c_str(), 0755);
  return path.string();
}

TEST(TelemetryIdentity, GitEmailFromARealRepository) {
  test::TempDir dir;
  const fs::path repo = dir.path() / "repo";
  fs::create_directories(repo);
  // HOME points into the temporary folder and the system configuration is switched off, so an
  // e-mail configured on the machine cannot leak into the result.
  const Environment env{{"HOME", dir.path().string()}, {"PATH", "/usr/bin:/bin"}, {"GIT_CONFIG_NOSYSTEM", "1"}};
  const std::string git = "/usr/bin/git";
  if (!fs::exists(git)) GTEST_SKIP() << "no git at " << git;
  // No e-mail configured anywhere: git exits 1.
  EXPECT_EQ(telemetry_identity::gitEmail(git, repo, std::chrono::seconds(30), env), std::nullopt);
  // The setup shell needs the same HOME and system switch as the calls under test. The spaces
  // around the address are stored in the repository, so the value expected below also proves the
  // trimming.
  const std::string setup = "cd '" + repo.string() + "' && HOME='" + dir.path().string() +
                            "' GIT_CONFIG_NOSYSTEM=1 git init -q && HOME='" + dir.path().string() +
                            "' git config user.email '  me@example.com  '";
  ASSERT_EQ(std::system(setup.c_str()), 0);
  EXPECT_EQ(telemetry_identity::gitEmail(git, repo, std::chrono::seconds(30), env), "me@example.com");
  EXPECT_EQ(telemetry_identity::gitEmail(std::nullopt, repo), std::nullopt);
}

TEST(TelemetryIdentity, GitEmailFromStandIns) {
  test::TempDir dir;
  // Blank output is no e-mail, and output from a program that exits with 1 is ignored. The third
  // script prints its address only if it was called as "config user.email" with GIT_PAGER set to
  // cat, so a wrong call shows up as nullopt. In the last, 5000 bytes of output are cut to the
  // first 1024.
  const struct {
    std::string script;
    std::optional<std::string> email;
  } cases[] = {
      {"printf ' \\t\\n'", std::nullopt},
      {"echo me@example.com; exit 1", std::nullopt},
      {"[ \"$1 $2\" = 'config user.email' ] && [ \"$GIT_PAGER\" = cat ] && echo ' me@x.org'", "me@x.org"},
      {"head -c 5000 /dev/zero | tr '\\0' a", std::string(1024, 'a')},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string git = program(dir, "git" + std::to_string(i++), c.script);
    EXPECT_EQ(telemetry_identity::gitEmail(git, dir.path(), std::chrono::seconds(30)), c.email) << c.script;
  }
  // A program that cannot be started gives nullopt as well, not an exception.
  EXPECT_EQ(telemetry_identity::gitEmail((dir.path() / "missing").string(), dir.path()), std::nullopt);
}

TEST(TelemetryIdentity, GitThatNeverEndsGivesNoEmail) {
  test::TempDir dir;
  // One keeps its output open, the other closes it and stays.
  for (std::string_view script : {"echo me@example.com; exec sleep 120", "exec >&-; exec sleep 120"}) {
    const std::string git = program(dir, "git", script);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(telemetry_identity::gitEmail(git, dir.path(), std::chrono::milliseconds(300)), std::nullopt) << script;
    // Far below the child's own 120 s: it was killed, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  }
}

TEST(TelemetryText, PersonalNotice) {
  // Only the opening and the closing instruction are fixed; the wording between them can change
  // without breaking this test.
  EXPECT_TRUE(telemetry_text::personalNotice.starts_with("사용 기록: 개인 계정으로"));
  EXPECT_TRUE(telemetry_text::personalNotice.ends_with(
      "탭에서 \"quv 서비스로 보내기\"를 끄거나 settings.json에 \"telemetry\": false를 두세요."));
}

}  // namespace
}  // namespace quv
