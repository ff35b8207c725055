/*
 * Drives the file-backed store in real temporary folders and checks the disk behind its back:
 * modes, directory listings, links, inotify events and writers killed part way. Each test has its
 * own folder, so none relies on another's files. Failures come back as error values and are
 * compared as such. Throughout, a missing secret is not an error, and a value is replaced as a
 * whole or not at all.
 */
#include "engine/account/file_secret_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <regex>
#include <string>

#include "secret_printers.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::modeOf;
using test::namesIn;
using test::TempDir;

TEST(FileSecretStore, TheNameRule) {
  TempDir dir;
  FileSecretStore store(dir.path() / "secrets");
  const std::string accepted[] = {
      "quv.account.session",  // a dotted three-part account name
      "provider-key_openai",
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",  // Hangul
      "key\xD9\xA1\xD9\xA2",                   // Arabic-Indic digits
      "e\xCC\x81mile",                         // a decomposed letter: one character, a letter
      "a..b",
      "x.",
  };
  for (const auto& name : accepted) {
    EXPECT_TRUE(FileSecretStore::isValidName(name)) << name;
    // The value contains the name, so two names that landed on the same file would show up as a
    // wrong read.
    ASSERT_TRUE(store.write(name, "v:" + name)) << name;
    EXPECT_EQ(*store.read(name), std::optional("v:" + name)) << name;
  }
  // The s suffix keeps the NUL inside its name. One literal is split before its b because a hex
  // escape swallows all hex digits that follow. The combining mark accepted after e is refused
  // after a hyphen, though a bare hyphen is fine: the rule judges the whole character.
  const std::string refused[] = {"",
                                 ".x",
                                 ".",
                                 "..",
                                 "a/b",
                                 "/etc",
                                 "a b",
                                 "a\nb",
                                 "a\r\nb",
                                 "a\tb",
                                 "a\0b"s,
                                 "\xFF",
                                 "a:b",
                                 "a\xE2\x80\xA8"
                                 "b",
                                 "-\xCC\x81",
                                 "a*",
                                 "\xE3\x80\x80"};
  for (const auto& name : refused) {
    const SecretError expected = SecretStoreError::badName(name);
    EXPECT_FALSE(FileSecretStore::isValidName(name)) << name;
    EXPECT_EQ(store.read(name).error(), expected) << name;
    EXPECT_EQ(store.write(name, "v").error(), expected) << name;
    EXPECT_EQ(store.remove(name).error(), expected) << name;
  }
  // Only the accepted names ever reached the disk.
  EXPECT_EQ(namesIn(store.folder()).size(), std::size(accepted));
}

TEST(FileSecretStore, ReadsWritesAndDeletesWithPrivateModes) {
  TempDir dir;
  const fs::path folder = dir.path() / "nested" / "secrets";
  FileSecretStore store(folder);
  // Nothing read, nothing made.
  EXPECT_EQ(*store.read("token"), std::nullopt);
  // Neither the constructor nor a read may create the folder or its parents.
  EXPECT_FALSE(fs::exists(dir.path() / "nested"));
  EXPECT_TRUE(store.remove("token"));

  // With a mask of 0 the modes checked below are the store's own doing; a mask of 077 would turn a
  // careless 0777 into 0700 and hide it.
  const ::mode_t oldMask = ::umask(0);
  ASSERT_TRUE(store.write("token", "first"));
  ::umask(oldMask);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder / "token"), 0600u);
  ASSERT_TRUE(store.write("token", "nul\0and \xFF"s));
  EXPECT_EQ(*store.read("token"), std::optional("nul\0and \xFF"s));
  ASSERT_TRUE(store.write("empty", ""));
  // An empty secret is a present value, distinct from the nullopt of a missing one.
  EXPECT_EQ(*store.read("empty"), std::optional(""s));
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"empty", "token"}));  // no temporary file left

  ASSERT_TRUE(store.remove("token"));
  EXPECT_EQ(*store.read("token"), std::nullopt);
  // Removing what is already gone succeeds, so a caller may repeat a removal.
  EXPECT_TRUE(store.remove("token"));
}

TEST(FileSecretStore, FileSystemFailuresComeBackAsFileErrors) {
  TempDir dir;
  FileSecretStore store(dir.path());
  fs::create_directory(dir.path() / "folder");
  const auto read = store.read("folder");
  ASSERT_FALSE(read);
  // std::get throws when the error holds another alternative, so this checks the kind of error as
  // well as its code.
  EXPECT_EQ(std::get<files::FileError>(read.error()).code, EISDIR);
  // EISDIR is Linux's answer to unlinking a directory; POSIX names EPERM.
  EXPECT_EQ(std::get<files::FileError>(store.remove("folder").error()).code, EISDIR);
  EXPECT_FALSE(store.write("folder", "v"));

  // A folder path through a file cannot be made.
  FileSecretStore blocked(dir.write("plain", "x") / "secrets");
  EXPECT_EQ(std::get<files::FileError>(blocked.write("a", "v").error()).code, ENOTDIR);
}

TEST(FileSecretStore, NeverFollowsASymbolicLinkAtTheName) {
  TempDir dir;
  const fs::path outside = dir.write("outside", "do not touch");
  FileSecretStore store(dir.path() / "secrets");
  // The first write makes the folder, which has to exist before a link can be placed in it.
  ASSERT_TRUE(store.write("seed", "x"));
  fs::create_symlink(outside, store.folder() / "token");

  const auto read = store.read("token");
  ASSERT_FALSE(read);
  // ELOOP is what an open with O_NOFOLLOW reports for a link in the last path component.
  EXPECT_EQ(std::get<files::FileError>(read.error()).code, ELOOP);
  EXPECT_FALSE(store.write("token", "new"));
  EXPECT_EQ(dir.read("outside"), "do not touch");
  ASSERT_TRUE(store.remove("token"));  // removes the link itself
  EXPECT_TRUE(fs::exists(outside));
  // Asks about the link itself, where exists() would follow it to its target.
  EXPECT_FALSE(fs::is_symlink(store.folder() / "token"));
}

TEST(FileSecretStore, WritesThroughADotNameDotUUIDFileRenamedIntoPlace) {
  TempDir dir;
  FileSecretStore store(dir.path());
  // Non-blocking, so the read loop below ends once the queue is drained instead of waiting for
  // more events.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch must be in place before the write, since inotify does not report earlier changes.
  ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO), 0);
  ASSERT_TRUE(store.write("api-key", "secret"));

  std::vector<std::pair<std::uint32_t, std::string>> events;
  // The buffer is read through inotify_event pointers and so needs that type's alignment.
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      events.emplace_back(event->mask & (IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO), event->len ? event->name : "");
      // Records vary in size: a fixed header, then len bytes that hold the name and its NUL
      // padding. One read can return several.
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  // One creation and the two halves of one rename. Writing straight to the final name would show
  // up as a creation of api-key instead.
  ASSERT_EQ(events.size(), 3u);
  // A version 4 UUID in capitals: the third group starts with 4 and the fourth with 8, 9, A or B.
  const std::regex tempName(R"(\.api-key\.[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})");
  EXPECT_EQ(events[0].first, std::uint32_t{IN_CREATE});
  EXPECT_TRUE(std::regex_match(events[0].second, tempName)) << events[0].second;
  EXPECT_EQ(events[1], std::pair(std::uint32_t{IN_MOVED_FROM}, events[0].second));
  EXPECT_EQ(events[2], std::pair(std::uint32_t{IN_MOVED_TO}, "api-key"s));
}

TEST(FileSecretStore, AWriterKilledMidWriteLeavesTheWholeOldOrNewValue) {
  TempDir dir;
  FileSecretStore store(dir.path());
  // Large enough that a kill often lands inside a write.
  const std::string values[] = {std::string(1 << 20, 'a'), std::string((1 << 20) + 4096, 'b')};
  // A complete value must be there first, as the first child may be killed before it finishes a
  // write.
  ASSERT_TRUE(store.write("session", values[0]));
  // The fixed seed repeats the same delays, though where a kill lands still depends on scheduling.
  std::mt19937 rng(28);
  for (int round = 0; round < 100; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        // The child leaves this loop by the kill or by a failed write. _exit skips the exit
        // handlers and buffered output it shares with the test process.
        if (!store.write("session", values[i % 2])) ::_exit(1);
      }
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 4000)(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that had already exited with 1 shows up here as not signalled, so a failing store is
    // not mistaken for a killed writer.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own in round " << round;
    const auto read = store.read("session");
    ASSERT_TRUE(read) << round;
    // The values differ in letter and in length, 1048576 against 1052672 bytes, so a cut or mixed
    // file equals neither. The message gives the size to avoid printing a megabyte.
    ASSERT_TRUE(**read == values[0] || **read == values[1]) << "round " << round << ": " << (*read)->size() << " bytes";
  }
  // Killed writers leave their temporary files, which never pass for a secret.
  for (const auto& name : namesIn(dir.path())) {
    // The name rule refuses a leading dot, so no leftover can be read as a secret.
    if (name != "session") {
      EXPECT_EQ(name[0], '.') << name;
    }
  }
}

}  // namespace
}  // namespace quv
