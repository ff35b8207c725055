/*
 * Exercises file helpers against real temporary folders: replacing a file whole, removing names,
 * creating folders, reading up to a size limit, a private temporary folder for the process, and a
 * folder lock. Failures carry errno codes, so the tests tell causes apart by code, such as ELOOP
 * for a symbolic link and EFBIG for too much data. What one process cannot easily show about
 * itself, such as a write cut off half-way, clean-up at exit or a lock held elsewhere, is set up
 * with another process. Folder listings after writes show that no temporary file stays behind.
 */
#include "engine/base/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "support/flock_child.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quv::files {
namespace {

namespace fs = std::filesystem;
using test::modeOf;
using test::namesIn;
using test::TempDir;

TEST(WriteAtomically, CreatesAndReplacesWithExactModeAndNoLeftovers) {
  TempDir dir;
  const fs::path target = dir.path() / "state.json";
  // This mask would turn a plain create with 0644 into 0600, so finding 0644 shows that the mode
  // is applied regardless of it. The mask belongs to the whole process and is put back right after
  // the write.
  const mode_t oldMask = ::umask(077);
  ASSERT_TRUE(writeAtomically(target, "first", 0644));
  ::umask(oldMask);
  EXPECT_EQ(dir.read("state.json"), "first");
  EXPECT_EQ(modeOf(target), 0644u);

  // With no mode given the result is 0600, although the file being replaced had 0644: the old mode
  // is not carried over.
  ASSERT_TRUE(writeAtomically(target, std::string(200000, 'x')));
  EXPECT_EQ(dir.read("state.json"), std::string(200000, 'x'));
  EXPECT_EQ(modeOf(target), 0600u);
  ASSERT_TRUE(writeAtomically(target, ""));
  EXPECT_EQ(dir.read("state.json"), "");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"state.json"});

  // A name at the length limit still leaves room for the temporary file beside it.
  const std::string longName(255, 'n');
  ASSERT_TRUE(writeAtomically(dir.path() / longName, "long"));
  EXPECT_EQ(dir.read(longName), "long");
}

TEST(WriteAtomically, RefusesSymbolicLinkDestinationAndLeavesItsTargetAlone) {
  TempDir dir;
  const fs::path victim = dir.write("victim", "keep");
  fs::create_symlink(victim, dir.path() / "link");
  auto result = writeAtomically(dir.path() / "link", "evil");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, ELOOP);
  // Both ways of going wrong are checked: writing through the link would change the victim, and
  // renaming over it would replace the link with a plain file.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_EQ(dir.read("victim"), "keep");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"link", "victim"}));
}

TEST(WriteAtomically, ReportsMissingFolderAndFolderDestination) {
  TempDir dir;
  auto missing = writeAtomically(dir.path() / "nope" / "file", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
  // The path in the message is the folder that could not be opened, not the file that was to be
  // written.
  EXPECT_EQ(missing.error().describe(),
            "open: No such file or directory (" + (dir.path() / "nope").string() + ")");

  fs::create_directory(dir.path() / "folder");
  auto folder = writeAtomically(dir.path() / "folder", "x");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().code, EISDIR);
}

TEST(WriteAtomically, FailedWriteRemovesTheTemporaryFileAndKeepsTheOldContent) {
  TempDir dir;
  const fs::path target = dir.write("data", "old");
  // A child with a small file-size limit makes the write fail half-way.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with EFBIG, so the code under test gets to handle the error.
    std::signal(SIGXFSZ, SIG_IGN);
    // Of the 100000 bytes only the first 4096 fit, so the temporary file already has content when
    // the failure comes.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The child reports through its exit code alone and leaves with _exit, which skips the exit
    // handlers and buffered output it inherited from the test process.
    auto result = writeAtomically(target, std::string(100000, 'n'));
    ::_exit(!result && result.error().code == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The old content survives because the new bytes had gone to another file, which did not yet
  // stand under this name.
  EXPECT_EQ(dir.read("data"), "old");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"data"});
}

TEST(WriteAtomically, ThroughAChosenTemporaryName) {
  // Waiting for the disk or not, the write replaces the file whole and leaves nothing else behind.
  for (const WriteSync sync : {WriteSync::durable, WriteSync::visible}) {
    TempDir dir;
    const fs::path target = dir.path() / "secret";
    ASSERT_TRUE(writeAtomicallyVia(target, ".secret.chosen", "v1", 0640, sync));
    // The mode follows the latest write: 0640 from the first gives way to 0600.
    ASSERT_TRUE(writeAtomicallyVia(target, ".secret.again", "v1 then v2", 0600, sync));
    EXPECT_EQ(dir.read("secret"), "v1 then v2");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"secret"});
    // A leftover of that name is never overwritten, nor is a name that leaves the folder taken.
    dir.write(".secret.taken", "leftover");
    EXPECT_EQ(writeAtomicallyVia(target, ".secret.taken", "v3", 0600, sync).error().code, EEXIST);
    EXPECT_EQ(dir.read(".secret.taken"), "leftover");
    // The explicit length of 3 keeps the NUL inside the last name; taken from the bare literal,
    // the string would end after "a" and be an ordinary name.
    for (const std::string& bad : std::vector<std::string>{"", "../escape", std::string("a\0b", 3)}) {
      EXPECT_EQ(writeAtomicallyVia(target, bad, "v3", 0600, sync).error().code, EINVAL) << bad;
    }
    EXPECT_EQ(dir.read("secret"), "v1 then v2");
  }
}

TEST(RemoveFile, RemovesTheNameItselfAndSaysWhetherSomethingWasThere) {
  TempDir dir;
  const fs::path file = dir.write("f", "x");
  fs::create_symlink(file, dir.path() / "link");
  // The result has three outcomes: true for removed, false for nothing there, and an error.
  // Comparing with true or false also rules out the error.
  EXPECT_EQ(removeFile(dir.path() / "link"), true);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(removeFile(file), true);
  EXPECT_EQ(removeFile(file), false);
  fs::create_directory(dir.path() / "folder");
  EXPECT_EQ(removeFile(dir.path() / "folder").error().code, EISDIR);
}

TEST(EnsureFolder, CreatesParentsAndFixesTheModeOfAnExistingFolder) {
  TempDir dir;
  const fs::path deep = dir.path() / "a" / "b" / "c";
  ASSERT_TRUE(ensureFolder(deep));
  EXPECT_EQ(modeOf(deep), 0700u);
  // Parents made on the way get the same private mode as the folder asked for.
  EXPECT_EQ(modeOf(dir.path() / "a"), 0700u);
  ASSERT_TRUE(ensureFolder(deep));  // already there

  fs::permissions(deep, fs::perms(0755));
  // Appending an empty part gives the path a trailing slash and so an empty last name; it must
  // still mean the same folder.
  ASSERT_TRUE(ensureFolder(deep / ""));
  EXPECT_EQ(modeOf(deep), 0700u);
  // The mode is set to exactly what is asked, so it can be widened as well as narrowed.
  ASSERT_TRUE(ensureFolder(deep, 0750));
  EXPECT_EQ(modeOf(deep), 0750u);
}

TEST(EnsureFolder, RefusesFilesInTheWayAndASymbolicLinkAsTheFolder) {
  TempDir dir;
  dir.write("file", "x");
  auto overFile = ensureFolder(dir.path() / "file");
  ASSERT_FALSE(overFile);
  EXPECT_EQ(overFile.error().code, ENOTDIR);
  // A file in the middle of the path gives the same code as a file at its end.
  auto underFile = ensureFolder(dir.path() / "file" / "sub");
  ASSERT_FALSE(underFile);
  EXPECT_EQ(underFile.error().code, ENOTDIR);

  fs::create_directory(dir.path() / "real");
  fs::permissions(dir.path() / "real", fs::perms(0755));
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  auto viaLink = ensureFolder(dir.path() / "link");
  ASSERT_FALSE(viaLink);
  EXPECT_EQ(viaLink.error().code, ELOOP);
  // Had the link been followed, the real folder would now have the default 0700.
  EXPECT_EQ(modeOf(dir.path() / "real"), 0755u);
}

TEST(OpenNoFollow, RefusesFinalSymbolicLinkAndSetsCloseOnExec) {
  TempDir dir;
  const fs::path file = dir.write("file", "x");
  fs::create_symlink(file, dir.path() / "link");
  auto viaLink = openNoFollow(dir.path() / "link", O_RDONLY);
  ASSERT_FALSE(viaLink);
  EXPECT_EQ(viaLink.error().code, ELOOP);

  auto opened = openNoFollow(file, O_RDONLY);
  ASSERT_TRUE(opened);
  // Close-on-exec keeps the descriptor from being passed on to programs this process starts.
  EXPECT_TRUE(::fcntl(opened->get(), F_GETFD) & FD_CLOEXEC);
}

TEST(ReadRegularFile, ReadsUpToTheLimitAndRefusesLarger) {
  TempDir dir;
  const fs::path file = dir.write("ten", "0123456789");
  // The limit is inclusive: 10 bytes pass a limit of 10, while a limit of 9 gives an error and not
  // a shortened text. The "?" stands in for any error, so a failed read cannot be mistaken for
  // content.
  EXPECT_EQ(readRegularFile(file, 10).value_or("?"), "0123456789");
  auto tooBig = readRegularFile(file, 9);
  ASSERT_FALSE(tooBig);
  EXPECT_EQ(tooBig.error().code, EFBIG);
  EXPECT_EQ(readRegularFile(dir.write("empty", "")).value_or("?"), "");
}

TEST(ReadRegularFile, RefusesSpecialFilesWithoutBlocking) {
  TempDir dir;
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(dir.write("target", "x"), dir.path() / "link");
  struct Case {
    fs::path path;
    int code;
  };
  const Case cases[] = {
      {fifo, EINVAL},                 // would block forever on open or read
      {"/dev/zero", EINVAL},          // endless
      {dir.path(), EISDIR},
      {dir.path() / "link", ELOOP},
      {dir.path() / "missing", ENOENT},
  };
  for (const Case& c : cases) {
    // An endless device would run into any size limit with EFBIG; expecting EINVAL shows that it
    // is turned down for its kind, before its bytes are counted.
    auto result = readRegularFile(c.path);
    ASSERT_FALSE(result) << c.path;
    EXPECT_EQ(result.error().code, c.code) << c.path << ": " << result.error().describe();
  }
}

TEST(ReadRegularFile, ReadsFilesWhoseSizeTheSystemDoesNotKnow) {
  // Files under /proc are regular and report size 0: the read goes on past what fstat said.
  const auto status = readRegularFile("/proc/self/status");
  ASSERT_TRUE(status) << status.error().describe();
  EXPECT_TRUE(status->starts_with("Name:")) << *status;
  EXPECT_TRUE(status->ends_with("\n"));
  // The reported size of 0 is below the limit of 16, so only counting the bytes actually read can
  // give EFBIG here.
  auto limited = readRegularFile("/proc/self/status", 16);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().code, EFBIG);
}

TEST(ReadRegularFile, ReadsByNameInAnOpenFolderIntoOneBuffer) {
  TempDir dir;
  dir.write("ten", "0123456789");
  dir.write("two", "ab");
  dir.write("empty", "");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir.path() / "ten", dir.path() / "link");
  ASSERT_EQ(::mkdir((dir.path() / "sub").c_str(), 0700), 0);
  // The names below are looked up relative to this descriptor, so the reads need no full path.
  const UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);

  struct Case {
    const char* name;
    std::size_t maxBytes;
    // Here the errno value is the return value itself, with 0 for success.
    int code;
    std::string text;  // what the buffer holds after a success
  };
  const Case cases[] = {
      {"ten", 10, 0, "0123456789"},
      {"two", 10, 0, "ab"},  // a shorter file after a longer one: only its own bytes
      {"empty", 10, 0, ""},
      {"ten", 9, EFBIG, {}},
      {"fifo", 10, EINVAL, {}},
      {"sub", 10, EISDIR, {}},
      {"link", 10, ELOOP, {}},
      {"missing", 10, ENOENT, {}},
  };
  // One buffer goes through all the cases in order. It starts with text in it, so the first
  // success shows that old content is replaced and not appended to. Its content after a failure is
  // left unchecked.
  std::string buffer = "left from before";
  for (const Case& c : cases) {
    EXPECT_EQ(readRegularFileAt(folder.get(), c.name, buffer, c.maxBytes), c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(buffer, c.text) << c.name;
    }
  }
}

TEST(PrivateTemp, FolderIsPrivateStableAndFilesAreExclusive) {
  const fs::path& folder = privateTempFolder();
  // Equal addresses mean that repeated calls return the same stored path, not a new folder each
  // time.
  EXPECT_EQ(&folder, &privateTempFolder());
  struct stat st{};
  // lstat does not follow links, so a symbolic link in the folder's place would fail the check
  // below.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask takes in the set-user-ID, set-group-ID and sticky bits too, so the mode must be 0700
  // with nothing extra.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());

  auto a = createPrivateTempFile("upload-");
  auto b = createPrivateTempFile("upload-");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->second, b->second);
  EXPECT_EQ(a->second.parent_path(), folder);
  EXPECT_TRUE(a->second.filename().string().starts_with("upload-"));
  EXPECT_EQ(modeOf(a->second), 0600u);
  EXPECT_EQ(::write(a->first.get(), "hi", 2), 2);
  // Written through the descriptor and read back by path, which shows that the returned pair
  // belongs to one file.
  EXPECT_EQ(readRegularFile(a->second).value_or("?"), "hi");
  // The folder is shared by the whole process and outlives this test, so the test removes its own
  // files.
  fs::remove(a->second);
  fs::remove(b->second);

  // A prefix with a slash would place the file outside the private folder, so it is refused.
  auto escaping = createPrivateTempFile("../x");
  ASSERT_FALSE(escaping);
  EXPECT_EQ(escaping.error().code, EINVAL);
}

TEST(PrivateTemp, ForkedChildExitingLeavesTheParentsFolder) {
  const fs::path folder = privateTempFolder();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // fork() copies the registered exit handlers, so the clean-up for the private folder may run in
  // this child as well; it must leave a folder that the parent still uses.
  if (child == 0) std::exit(0);  // runs the exit handlers
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(fs::is_directory(folder));
}

// Runs only inside a child started by the test below: reports where its private folder went.
TEST(PrivateTempChild, ReportFolder) {
  const char* report = std::getenv("QUV_TEST_TEMP_REPORT");
  // In a normal run the variable is unset and this test skips itself; only the child started by
  // folderOfChildWith() gets it.
  if (report == nullptr) GTEST_SKIP() << "helper for PrivateTemp.RuntimeFolderIsUsedAndRemovedAtExit";
  std::ofstream(report) << privateTempFolder().string();
}

// Starts this test binary again with the given environment and returns the folder it reported.
fs::path folderOfChildWith(const TempDir& dir, const std::string& runtime, const std::string& tmpdir) {
  const std::string reportPath = (dir.path() / "report").string();
  // This is the child's entire environment, so nothing set where the tests run can influence its
  // choice of folder.
  std::vector<std::string> env = {"QUV_TEST_TEMP_REPORT=" + reportPath, "XDG_RUNTIME_DIR=" + runtime,
                                  "TMPDIR=" + tmpdir};
  std::vector<char*> envp;
  // These pointers lead into the strings of env, which must stay unchanged until the child is
  // started. The list ends with a null pointer, as posix_spawn requires.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The link leads to the running binary itself, whatever the working directory or the name it was
  // started by.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=PrivateTempChild.ReportFolder";
  char* argv[] = {self.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // Descriptor 1 goes to /dev/null so that the child's own test output does not mix with this
  // run's.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  EXPECT_EQ(::posix_spawn(&pid, self.c_str(), &quiet, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&quiet);
  int status = 0;
  // Waiting comes before reading: once the child has exited, the report is complete and its exit
  // clean-up is over, so callers can check that the folder is gone.
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string reported = dir.read("report");
  // Removed so that a later call cannot pick up this answer if its own child writes none.
  fs::remove(dir.path() / "report");
  return reported;
}

TEST(PrivateTemp, RuntimeFolderIsUsedAndRemovedAtExit) {
  TempDir dir;
  ASSERT_TRUE(ensureFolder(dir.path() / "runtime", 0700));
  ASSERT_TRUE(ensureFolder(dir.path() / "tmp", 0755));
  const fs::path inRuntime = folderOfChildWith(dir, (dir.path() / "runtime").string(), (dir.path() / "tmp").string());
  EXPECT_EQ(inRuntime.parent_path(), dir.path() / "runtime" / "quv");
  EXPECT_TRUE(inRuntime.filename().string().starts_with("run-"));
  // Only the child's own run folder goes at exit; its parent "quv" stays, as checked next.
  EXPECT_FALSE(fs::exists(inRuntime));
  EXPECT_TRUE(fs::is_directory(dir.path() / "runtime" / "quv"));

  // A runtime folder others can enter is not used; the fallback goes under $TMPDIR.
  ASSERT_TRUE(ensureFolder(dir.path() / "open-runtime", 0755));
  const fs::path inTmp =
      folderOfChildWith(dir, (dir.path() / "open-runtime").string(), (dir.path() / "tmp").string());
  EXPECT_EQ(inTmp.parent_path(), dir.path() / "tmp");
  EXPECT_TRUE(inTmp.filename().string().starts_with("quv-"));
  // The X's are the placeholder that mkdtemp fills in; finding them in the name would mean it was
  // used as it stands.
  EXPECT_NE(inTmp.filename(), "quv-XXXXXX");
  EXPECT_FALSE(fs::exists(inTmp));
  // The rejected runtime folder is left untouched: not even the "quv" level was made in it.
  EXPECT_FALSE(fs::exists(dir.path() / "open-runtime" / "quv"));
}

}  // namespace
}  // namespace quv::files

namespace quv {

TEST(FolderLock, TryOnlyGivesUpAtOnceWhileAnotherProcessHoldsTheFolder) {
  test::TempDir dir;
  {
    test::FlockHolder other(dir.path());
    // Checked first, because without a real holder the refusal below would prove nothing.
    ASSERT_TRUE(other.holding());
    const files::FolderLock tried(dir.path(), files::FolderLock::Wait::tryOnly);
    EXPECT_FALSE(tried.held());
    EXPECT_TRUE(tried.busy());
  }
  // The holder went away with the block above, so the same attempt now succeeds. This lock lives
  // to the end of the test and is what makes the next one busy.
  const files::FolderLock freeLock(dir.path(), files::FolderLock::Wait::tryOnly);
  EXPECT_TRUE(freeLock.held());
  EXPECT_FALSE(freeLock.busy());
  // Within one process a second open of the folder is another holder too.
  const files::FolderLock second(dir.path(), files::FolderLock::Wait::tryOnly);
  EXPECT_TRUE(second.busy());
  const files::FolderLock missing(dir.path() / "none", files::FolderLock::Wait::tryOnly);
  // Neither held nor busy: a folder that cannot be locked at all is told apart from one that
  // somebody else holds.
  EXPECT_FALSE(missing.held());
  EXPECT_FALSE(missing.busy());
}

}  // namespace quv
