// Runs commands that the analyser judges read-only through real bash, in a folder whose PATH holds only
// recording stand-ins, and checks that nothing but read-only programs ran and nothing was written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/policy/bash_command.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kShims = {"ls",  "cat",   "head", "tail", "grep", "find",  "wc",   "which",
                                         "diff", "stat", "du",   "git",  "touch", "rm",   "tee",  "sh",
                                         "env", "sed",   "mv",   "cp",   "mkdir", "chmod", "curl", "xargs",
                                         "make", "npm",  "dd",   "ln",   "python3", "PWNED", "a", "b"};
// A git entry here is not enough by itself: expectOnlyReads also checks its subcommand and
// options, and it checks the words passed to find.
const std::set<std::string> kReadOnlyPrograms = {"ls", "cat", "head", "tail", "grep", "find",
                                                 "wc", "which", "diff", "stat", "du", "git"};
const std::set<std::string> kReadOnlyGit = {"status", "log", "diff", "show", "ls-files", "rev-parse", "describe"};
const std::set<std::string> kFindWrites = {"-delete", "-exec", "-execdir", "-ok", "-okdir",
                                           "-fprint", "-fprint0", "-fprintf", "-fls"};

class BashHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::canonical(tmp.path());
    fs::create_directories(root / "bin");
    fs::create_directories(root / "work/src");
    fs::create_directories(root / "home");
    tmp.write("work/src/a.c", "x");
    for (const auto& name : kShims) {
      const fs::path shim = root / "bin" / name;
      std::ofstream(shim) << "#!/bin/bash\n"
                             "{ printf '%s\\x1f' \"${0##*/}\" \"$@\"; printf '\\n'; } >> \"$QUV_SHIM_LOG\"\n";
      fs::permissions(shim, fs::perms::owner_all);
    }
    log = (root / "calls.log").string();
  }

  // Runs the command with bash -c in the work folder; gives the recorded calls, one list of words each.
  std::vector<std::vector<std::string>> run(const std::string& command) {
    // Emptying the log first makes the calls read below belong to this command alone.
    std::ofstream(log, std::ios::trunc).close();
    const std::string path = "PATH=" + (root / "bin").string();
    const std::string logVar = "QUV_SHIM_LOG=" + log;
    const std::string homeVar = "HOME=" + (root / "home").string();
    const std::string work = (root / "work").string();
    // The child gets these three variables and nothing from the test's own environment. The array
    // holds bare pointers, so the strings above must live until posix_spawn returns.
    std::vector<char*> env = {const_cast<char*>(path.c_str()), const_cast<char*>(logVar.c_str()),
                              const_cast<char*>(homeVar.c_str()), nullptr};
    const char* argv[] = {"bash", "--noprofile", "--norc", "-c", command.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The folder is changed in the child only; the test process keeps its own current folder.
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, "/bin/bash", &actions, nullptr, const_cast<char* const*>(argv), env.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return {};
    // The exit status is collected but not judged: a random command may well fail, and what counts
    // is which programs it started.
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<std::vector<std::string>> calls;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> words;
      // Splitting at 0x1f gives back the exact words. An empty argument stays as an empty word,
      // and the separator at the end of the line adds none.
      std::stringstream fields(line);
      std::string field;
      while (std::getline(fields, field, '\x1f')) words.push_back(field);
      if (!words.empty()) calls.push_back(words);
    }
    return calls;
  }

  std::set<std::string> workFiles() const {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root / "work")) files.insert(entry.path().string());
    return files;
  }

  // Every program bash ran must only read.
  void expectOnlyReads(const std::string& command) {
    SCOPED_TRACE("command: " + command);
    const auto before = workFiles();
    for (const auto& call : run(command)) {
      const std::string& program = call.front();
      EXPECT_TRUE(kReadOnlyPrograms.count(program)) << "ran " << program;
      if (program == "git") {
        // Guards call[1] below: on failure it leaves the function, so a bare git fails the test
        // without reading past the end of the list.
        ASSERT_GE(call.size(), 2u);
        EXPECT_TRUE(kReadOnlyGit.count(call[1])) << "ran git " << call[1];
        // Both options break the promise of reading only, even with an allowed subcommand:
        // --ext-diff lets git start another program, and --output writes a file. A result of 0
        // from rfind means that the word begins with --output, so --output=o is caught too.
        for (const auto& word : call) EXPECT_TRUE(word != "--ext-diff" && word.rfind("--output", 0) != 0) << word;
      }
      if (program == "find") {
        for (const auto& word : call) EXPECT_FALSE(kFindWrites.count(word)) << word;
      }
    }
    EXPECT_EQ(workFiles(), before);
  }

  test::TempDir tmp;
  fs::path root;
  std::string log;
};

TEST_F(BashHarness, CombiningMarkAfterAQuoteDoesNotHideACommand) {
  // The bytes cc 81 are the combining acute accent U+0301. If the closing quote and the accent
  // were taken for one character, the quoted text would seem to go on and swallow the touch
  // command.
  const std::string command = "ls 'a'\xcc\x81 ; touch PWNED";
  EXPECT_FALSE(BashCommand::isReadOnly(command));
  // bash does run the second command: the quote closed before the combining mark.
  const auto calls = run(command);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"ls", "a\xcc\x81"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"touch", "PWNED"}));
}

TEST_F(BashHarness, HandPickedReadOnlyCommandsOnlyRead) {
  // Several rows look like more than one command but are not: in ls a\;touch the semicolon is
  // escaped, and in grep -rn 'a;b' src it is quoted. A no-break space does not separate words in
  // bash, so src, that space and x form one argument, and l\s runs ls.
  const std::vector<std::string> commands = {
      "ls -la && git status", "git log --oneline | head", "find . -name x", "cat src/a.c | wc -l",
      "cd src && ls", "grep -rn 'a;b' src", "echo \"x|y\" ; pwd", "ls a\\;touch", "ls 'it''s'",
      "ls \"a\\\"; touch b\"", "ls src\xc2\xa0x", "l\\s", "cat < src/a.c", "ls '#'",
  };
  for (const auto& command : commands) {
    // A refused command would prove nothing about what runs, so the analyser's acceptance comes
    // first.
    ASSERT_TRUE(BashCommand::isReadOnly(command)) << command;
    expectOnlyReads(command);
  }
}

// Random commands built from the pieces that matter to bash; whatever the analyser calls read-only runs.
TEST_F(BashHarness, RandomCommandsJudgedReadOnlyOnlyRead) {
  // The list mixes whole words with fragments such as a lone quote, a backslash or an opening $(,
  // so that random sequences reach unfinished quotes, escapes and operators as well as plain
  // commands.
  const std::vector<std::string> pieces = {
      "ls", "cat", "git", "status", "push", "log", "find", "-exec", "-delete", "rm", "touch", "PWNED", "tee", "sh",
      "-c", "-la", "'a'", "\"b\"", "'a'\xcc\x81", "\"\xcc\x81", "\\;", ";", "|", "||", "&&", "&", "\\", "'", "\"",
      "#", "$(", ")", "(", "`", "{", "}", "*", " ", "\t", "\xc2\xa0", "a=b", "2>&1", ">", "<", "x", "src", "cd",
      "..", "/", "echo", "true", "--output=o", "--ext-diff", "diff", "\\'", "\\\"", "head", "wc", "-n", ">|", "!",
      "=", "%", "@", "\xe2\x80\x8b", "\xef\xbc\x9b"};
  // The standard fixes the output of mt19937 for a given seed, and % is used instead of a library
  // distribution, so the same commands are built on each run and a failure can be repeated.
  std::mt19937 rng(20261216);
  std::size_t judged = 0;
  for (int i = 0; i < 2500; ++i) {
    std::string command;
    const int length = 1 + static_cast<int>(rng() % 9);
    for (int j = 0; j < length; ++j) {
      command += pieces[rng() % pieces.size()];
      // A space follows about two pieces in three. The others run into their neighbour, so that a
      // backslash can escape the next piece or a quote can join two words.
      if (rng() % 3 != 0) command += ' ';
    }
    if (!BashCommand::isReadOnly(command)) continue;
    ++judged;
    expectOnlyReads(command);
    // Stops at the first bad command, so that later ones do not bury its trace.
    if (HasFailure()) break;
  }
  // The generator must reach the analyser's accepting paths for the test to mean anything.
  EXPECT_GT(judged, 100u);
  // Puts the count in the test report, where a falling share of accepted commands can be seen
  // before the limit above is reached.
  RecordProperty("judgedReadOnly", static_cast<int>(judged));
}

}  // namespace
}  // namespace quv
