// The wrapper cache files: their exact bytes and mode, lenient reading, and writes that never leave half a file.
#include "engine/agentcli/ollama_wrapper_cache.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using test::namesIn;
using test::TempDir;

TEST(OllamaWrapperCache, TheFileIsPrettySortedWithEscapedSlashesAndPrivate) {
  TempDir dir;
  // The model names are deliberately out of alphabetical order: keys are sorted on writing, but
  // the list keeps its order.
  const OllamaWrapperCache cache{"c1", "codex-cli 0.142.4", OllamaWrapperCache::serverDigest("http://h:1"),
                                 {"qwen3/coder:30b", "llama"}};
  // The `data` folder does not exist yet, so write() has to create it.
  const fs::path file = dir.path() / "data" / "codex-wrapper.json";
  cache.write(file);
  EXPECT_EQ(dir.read("data/codex-wrapper.json"),
            "{\n"
            "  \"cli\" : \"c1\",\n"
            "  \"models\" : [\n"
            "    \"qwen3\\/coder:30b\",\n"
            "    \"llama\"\n"
            "  ],\n"
            "  \"server\" : \"" + OllamaWrapperCache::serverDigest("http://h:1") + "\",\n"
            "  \"version\" : \"codex-cli 0.142.4\"\n"
            "}");
  EXPECT_EQ(test::modeOf(file), 0600u);
  EXPECT_EQ(OllamaWrapperCache::read(file), cache);

  // Overwrites the file with a shorter one: nothing of the old text may remain, and an empty list
  // is written as [] on one line.
  OllamaWrapperCache{}.write(file);
  EXPECT_EQ(dir.read("data/codex-wrapper.json"),
            "{\n  \"cli\" : \"\",\n  \"models\" : [],\n  \"server\" : \"\",\n  \"version\" : \"\"\n}");
  // The folder holds just the cache file, so neither write left its temporary file behind.
  EXPECT_EQ(namesIn(dir.path() / "data"), std::vector<std::string>{"codex-wrapper.json"});
}

// The digest covers the address bytes alone, with nothing mixed in, and is written as 64
// lower-case hex digits.
TEST(OllamaWrapperCache, ServerDigestIsTheHexSHA256OfTheAddress) {
  EXPECT_EQ(OllamaWrapperCache::serverDigest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(OllamaWrapperCache::serverDigest("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(OllamaWrapperCache, ReadingTakesAnySubsetAndRejectsABadDocumentWhole) {
  TempDir dir;
  const OllamaWrapperCache modelsOnly{"", "", "", {"a", "b"}};
  const OllamaWrapperCache full{"c", "v", "s", {"m"}};
  // A missing or null key reads as empty and unknown keys are ignored, but one known key of the
  // wrong type voids the whole document: {"cli":7,"version":"v"} gives an empty cache, not one
  // with version v.
  const std::vector<std::pair<std::string, OllamaWrapperCache>> cases{
      {"{}", {}},
      {R"({"models":["a","b"]})", modelsOnly},
      {R"({"cli":"c","models":["m"],"server":"s","version":"v","other":{"x":1}})", full},
      {R"({"cli":"c","models":["m"],"server":"s","version":"v","cli2":5})", full},
      {R"({"models":["a","b"],"version":null})", modelsOnly},
      {R"({"models":"a","version":"v"})", {}},
      {R"({"models":["a",1],"version":"v"})", {}},
      {R"({"cli":7,"version":"v"})", {}},
      {R"(["c"])", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const auto& [text, cache] : cases) {
    dir.write("cache.json", text);
    EXPECT_EQ(OllamaWrapperCache::read(dir.path() / "cache.json"), cache) << text;
  }
  EXPECT_EQ(OllamaWrapperCache::read(dir.path() / "missing.json"), OllamaWrapperCache{});
  // A directory in place of the file also reads as an empty cache.
  EXPECT_EQ(OllamaWrapperCache::read(dir.path()), OllamaWrapperCache{});
}

TEST(OllamaWrapperCache, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path file = dir.path() / "copilot-wrapper.json";
  const OllamaWrapperCache old{"c", "1.0.102", "s", {"m"}};
  old.write(file);
  const std::string before = dir.read("copilot-wrapper.json");

  // A child with a small file-size limit: the new text is written to its temporary file and fails there.
  OllamaWrapperCache large = old;
  // 2000 names of 64 characters make at least 128000 bytes, far beyond the 4096 allowed below.
  large.models.assign(2000, std::string(64, 'm'));
  // The limit applies to a whole process and a lowered hard limit cannot normally be raised again,
  // so it is set in a child and the test process stays unrestricted.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default, exceeding the limit kills the process with SIGXFSZ. Ignored, it makes the write
    // fail with an error that write() has to handle itself.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The _exit that follows skips destructors and exit handlers, so the child does not run the
    // cleanup that belongs to the parent.
    large.write(file);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child must have ended by itself; a signal would mean the failed write was never handled.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(dir.read("copilot-wrapper.json"), before);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"copilot-wrapper.json"});

  // The same write without the limit goes through.
  large.write(file);
  EXPECT_EQ(OllamaWrapperCache::read(file), large);
}

TEST(OllamaWrapperCache, NeverWritesThroughAFinalLink) {
  TempDir dir;
  const fs::path target = dir.write("elsewhere.txt", "kept");
  fs::create_symlink(target, dir.path() / "codex-wrapper.json");
  // The write is given up: the link is neither followed nor replaced by a regular file.
  OllamaWrapperCache{"c", "v", "s", {}}.write(dir.path() / "codex-wrapper.json");
  EXPECT_EQ(dir.read("elsewhere.txt"), "kept");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "codex-wrapper.json"));
  // Reading does not follow it either.
  dir.write("real.json", R"({"cli":"c"})");
  fs::remove(dir.path() / "codex-wrapper.json");
  // The link now points to a valid cache, so an empty result can only come from refusing the link,
  // not from bad content.
  fs::create_symlink(dir.path() / "real.json", dir.path() / "codex-wrapper.json");
  EXPECT_EQ(OllamaWrapperCache::read(dir.path() / "codex-wrapper.json"), OllamaWrapperCache{});
}

}  // namespace
}  // namespace quv
