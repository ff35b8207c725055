#include "engine/agentcli/claude_cache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/base/isotime.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

WallTime at(std::string_view iso) { return *isotime::parse(iso); }

TEST(ClaudeCache, TheFileIsPrettySortedWithEscapedSlashesAndPrivate) {
  test::TempDir dir;
  ClaudeCache cache;
  cache.cli = "c1";
  cache.fetched = at("2025-06-01T09:30:00.750Z");
  cache.models = {{"default", "Default (recommended)", "Opus 5 · 1M/200k context"}, {"haiku", "Haiku 4.5", ""}};
  cache.version = "2.1.328 (Claude Code)\n";
  cache.versionCLI = "v1";
  const fs::path file = dir.path() / "data" / "quv-mac" / "claude-wrapper.json";
  cache.write(file);
  EXPECT_EQ(dir.read("data/quv-mac/claude-wrapper.json"),
            "{\n"
            "  \"cli\" : \"c1\",\n"
            "  \"fetched\" : \"2025-06-01T09:30:00Z\",\n"
            "  \"models\" : [\n"
            "    {\n"
            "      \"description\" : \"Opus 5 · 1M\\/200k context\",\n"
            "      \"displayName\" : \"Default (recommended)\",\n"
            "      \"value\" : \"default\"\n"
            "    },\n"
            "    {\n"
            "      \"description\" : \"\",\n"
            "      \"displayName\" : \"Haiku 4.5\",\n"
            "      \"value\" : \"haiku\"\n"
            "    }\n"
            "  ],\n"
            "  \"version\" : \"2.1.328 (Claude Code)\\n\",\n"
            "  \"versionCli\" : \"v1\"\n"
            "}");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // It reads back equal, the date to the whole second.
  ClaudeCache expected = cache;
  expected.fetched = at("2025-06-01T09:30:00Z");
  EXPECT_EQ(ClaudeCache::read(file), expected);

  // No date, no key; an empty list is an empty array.
  ClaudeCache bare;
  bare.version = "x";
  bare.write(file);
  EXPECT_EQ(dir.read("data/quv-mac/claude-wrapper.json"),
            "{\n  \"cli\" : \"\",\n  \"models\" : [],\n  \"version\" : \"x\",\n  \"versionCli\" : \"\"\n}");
  EXPECT_EQ(ClaudeCache::read(file), bare);

  // A failed write is silent: here the file's place is a folder.
  fs::create_directories(dir.path() / "taken");
  cache.write(dir.path() / "taken");
  EXPECT_TRUE(fs::is_directory(dir.path() / "taken"));
}

TEST(ClaudeCache, ReadingTakesAnySubsetAndRejectsABadDocumentWhole) {
  test::TempDir dir;
  ClaudeCache versionOnly;
  versionOnly.version = "2.1.328";
  ClaudeCache full;
  full.cli = "c";
  full.fetched = at("2025-06-01T09:30:00Z");
  full.models = {{"opus", "", ""}};
  full.versionCLI = "v";
  struct Case {
    std::string text;
    ClaudeCache cache;
  };
  const std::vector<Case> cases{
      {"{}", {}},
      {R"({"version":"2.1.328","other":[1,2]})", versionOnly},
      {R"({"cli":"c","fetched":"2025-06-01T09:30:00Z","models":[{"value":"opus"}],"versionCli":"v","version":null})",
       full},
      {R"({"fetched":"2025-06-01T11:30:00+02:00","cli":"c","models":[{"value":"opus"}],"versionCli":"v"})", full},
      {R"({"models":null,"version":"2.1.328"})", versionOnly},
      {"not json", {}},
      {"[]", {}},
      {R"({"version":"2.1.328","fetched":"2025-06-01T09:30:00.5Z"})", {}},
      {R"({"version":"2.1.328","fetched":"yesterday"})", {}},
      {R"({"version":"2.1.328","fetched":1748770200})", {}},
      {R"({"version":"2.1.328","models":{"value":"opus"}})", {}},
      {R"({"version":"2.1.328","models":["opus"]})", {}},
      {R"({"version":"2.1.328","models":[{"value":7}]})", {}},
      {R"({"version":2})", {}},
  };
  for (const auto& c : cases) {
    dir.write("cache.json", c.text);
    EXPECT_EQ(ClaudeCache::read(dir.path() / "cache.json"), c.cache) << c.text;
  }
  EXPECT_EQ(ClaudeCache::read(dir.path() / "missing.json"), ClaudeCache{});
}

TEST(ClaudeCache, TheModelListGoesStaleAfterADay) {
  const WallTime fetched = at("2025-06-01T09:30:00Z");
  ClaudeCache cache;
  cache.cli = "s";
  cache.fetched = fetched;
  cache.models = {{"default", "", ""}};
  ClaudeCache empty = cache;
  empty.models.clear();
  ClaudeCache undated = cache;
  undated.fetched.reset();
  struct Case {
    const ClaudeCache& cache;
    std::string stamp;
    WallTime now;
    bool stale;
  };
  const std::vector<Case> cases{
      {cache, "s", fetched, false},         {cache, "s", fetched + 86400s, false}, {cache, "s", fetched + 86401s, true},
      {cache, "s", fetched - 3600s, false}, {cache, "other", fetched, true},       {empty, "s", fetched, true},
      {undated, "s", fetched, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.cache.stale(c.stamp, c.now), c.stale) << c.stamp << " " << (c.now - fetched).count();
  }
}

TEST(ClaudeCache, StampsFollowALinkOnce) {
  test::TempDir dir;
  const fs::path cli = dir.write("versions/2.1.328/claude", "#!/bin/sh\n");
  const std::string direct = ClaudeCache::stamp(cli);
  ASSERT_EQ(direct.size(), 64u);
  EXPECT_EQ(direct.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(ClaudeCache::stamp(cli), direct);

  // A relative link stamps as its folder, a slash and its destination; an absolute one as its destination.
  fs::create_directories(dir.path() / "bin");
  fs::create_symlink("../versions/2.1.328/claude", dir.path() / "bin" / "claude");
  EXPECT_EQ(ClaudeCache::stamp(dir.path() / "bin" / "claude"),
            ClaudeCache::stamp(dir.path() / "bin" / "../versions/2.1.328/claude"));
  EXPECT_NE(ClaudeCache::stamp(dir.path() / "bin" / "claude"), direct);  // the path differs
  fs::create_symlink(cli, dir.path() / "absolute");
  EXPECT_EQ(ClaudeCache::stamp(dir.path() / "absolute"), direct);

  // A touch changes it, and so does a new size.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, cli.c_str(), times, 0), 0);
  const std::string touched = ClaudeCache::stamp(cli);
  EXPECT_NE(touched, direct);
  dir.write("versions/2.1.328/claude", "#!/bin/sh\n# longer\n");
  ASSERT_EQ(::utimensat(AT_FDCWD, cli.c_str(), times, 0), 0);
  EXPECT_NE(ClaudeCache::stamp(cli), touched);

  EXPECT_EQ(ClaudeCache::stamp(dir.path() / "missing"), "");
  fs::create_symlink("nowhere", dir.path() / "dangling");
  EXPECT_EQ(ClaudeCache::stamp(dir.path() / "dangling"), "");
}

}  // namespace
}  // namespace quv
