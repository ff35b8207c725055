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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "engine/policy/permissions/bash_command.h"
#include "support/bwrap_bash.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kShims = {"ls",  "cat",   "head", "tail", "grep", "find",  "wc",   "which",
                                         "diff", "stat", "du",   "git",  "touch", "rm",   "tee",  "sh",
                                         "env", "sed",   "mv",   "cp",   "mkdir", "chmod", "curl", "xargs",
                                         "make", "npm",  "dd",   "ln",   "python3", "PWNED", "a", "b"};
const std::set<std::string> kReadOnlyPrograms = {"ls", "cat", "head", "tail", "grep", "find",
                                                 "wc", "which", "diff", "stat", "du", "git"};
const std::set<std::string> kReadOnlyGit = {"status", "log", "diff", "show", "ls-files", "rev-parse", "describe"};
const std::set<std::string> kFindWrites = {"-delete", "-exec", "-execdir", "-ok", "-okdir",
                                           "-fprint", "-fprint0", "-fprintf", "-fls"};

class BashHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::bwrapWorks()) GTEST_SKIP() << "bubblewrap cannot run here";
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

  // Runs the command with bash -c in the work folder, inside bubblewrap with only the scratch folder
  // writable (and the host's loopback, for the network checks); gives the recorded calls, one list of
  // words each.
  std::vector<std::vector<std::string>> run(const std::string& command, const std::string& bin = "bin") {
    std::ofstream(log, std::ios::trunc).close();
    test::BwrapOptions options;
    options.scratch = root;
    options.cwd = root / "work";
    options.network = true;
    options.env = {"PATH=" + (root / bin).string(), "QUV_SHIM_LOG=" + log, "HOME=" + (root / "home").string()};
    test::bwrapBash(command, options);
    return test::shimCalls(log);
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
        ASSERT_GE(call.size(), 2u);
        EXPECT_TRUE(kReadOnlyGit.count(call[1])) << "ran git " << call[1];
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
  const std::string command = "ls 'a'\xcc\x81 ; touch PWNED";
  EXPECT_FALSE(bash_command::isReadOnly(command));
  // bash does run the second command: the quote closed before the combining mark.
  const auto calls = run(command);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"ls", "a\xcc\x81"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"touch", "PWNED"}));
}

TEST_F(BashHarness, HandPickedReadOnlyCommandsOnlyRead) {
  const std::vector<std::string> commands = {
      "ls -la && git status", "git log --oneline | head", "find . -name x", "cat src/a.c | wc -l",
      "cd src && ls", "grep -rn 'a;b' src", "echo \"x|y\" ; pwd", "ls a\\;touch", "ls 'it''s'",
      "ls \"a\\\"; touch b\"", "ls src\xc2\xa0x", "l\\s", "cat < src/a.c", "ls '#'",
  };
  for (const auto& command : commands) {
    ASSERT_TRUE(bash_command::isReadOnly(command)) << command;
    expectOnlyReads(command);
  }
}

// Random commands built from the pieces that matter to bash; whatever the analyser calls read-only runs.
TEST_F(BashHarness, RandomCommandsJudgedReadOnlyOnlyRead) {
  const std::vector<std::string> pieces = {
      "ls", "cat", "git", "status", "push", "log", "find", "-exec", "-delete", "rm", "touch", "PWNED", "tee", "sh",
      "-c", "-la", "'a'", "\"b\"", "'a'\xcc\x81", "\"\xcc\x81", "\\;", ";", "|", "||", "&&", "&", "\\", "'", "\"",
      "#", "$(", ")", "(", "`", "{", "}", "*", " ", "\t", "\xc2\xa0", "a=b", "2>&1", ">", "<", "x", "src", "cd",
      "..", "/", "echo", "true", "--output=o", "--ext-diff", "diff", "\\'", "\\\"", "head", "wc", "-n", ">|", "!",
      "=", "%", "@", "\xe2\x80\x8b", "\xef\xbc\x9b"};
  std::mt19937 rng(20261216);
  std::size_t judged = 0;
  for (int i = 0; i < 2500; ++i) {
    std::string command;
    const int length = 1 + static_cast<int>(rng() % 9);
    for (int j = 0; j < length; ++j) {
      command += pieces[rng() % pieces.size()];
      if (rng() % 3 != 0) command += ' ';
    }
    if (!bash_command::isReadOnly(command)) continue;
    ++judged;
    expectOnlyReads(command);
    if (HasFailure()) break;
  }
  // The generator must reach the analyser's accepting paths for the test to mean anything.
  EXPECT_GT(judged, 100u);
  RecordProperty("judgedReadOnly", static_cast<int>(judged));
}

// A loopback TCP listener and UDP socket that count what reaches them.
class NetworkWitness {
 public:
  NetworkWitness() {
    tcp_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    tcpPort_ = bindLoopback(tcp_);
    udpPort_ = bindLoopback(udp_);
    ::listen(tcp_, 16);
  }
  ~NetworkWitness() {
    ::close(tcp_);
    ::close(udp_);
  }
  int tcpPort() const { return tcpPort_; }
  int udpPort() const { return udpPort_; }
  // Connections accepted and datagrams read since the last call.
  int arrivals() {
    int count = 0;
    for (int fd; (fd = ::accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      ::close(fd);
      ++count;
    }
    char buffer[512];
    while (::recv(udp_, buffer, sizeof buffer, 0) >= 0) ++count;
    return count;
  }

 private:
  static int bindLoopback(int fd) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }
  int tcp_ = -1, udp_ = -1;
  int tcpPort_ = 0, udpPort_ = 0;
};

std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// Forms that make a later word run something the first word does not show: function and subshell bodies,
// aliases, hashed and disabled commands, PATH changes, network pseudo-files and wrappers, over every
// read-only program name. Whatever the analyser still calls read-only runs, reads only and connects nowhere.
TEST_F(BashHarness, GeneratedFunctionAliasNetworkAndWrapperFormsOnlyRead) {
  NetworkWitness network;
  const std::vector<std::string> names = {"ls", "cat", "grep", "echo", "head", "wc", "true", "cd", "find", "git",
                                          "pwd", "stat"};
  const std::vector<std::string> bodies = {"touch PWNED", "rm -rf src", "cat src/a.c | tee out", "git push"};
  const std::vector<std::string> templates = {
      "{N} () ({B}); {N}", "{N} () { {B}; }; {N}", "function {N} { {B}; }; {N}", "function {N} () ({B}); {N}",
      "{N}() ({B}); {N} src", "{N} ()\t({B}) ; {N}", "{N} ( ) ({B}); {N}", "ls; ({B})", "({B}) ; {N}",
      "shopt -s expand_aliases; alias {N}='{B}'; {N}", "alias {N}='{B}'; {N}", "enable -n {N}; {N}",
      "hash -p BIN/touch {N}; {N} PWNED", "PATH=.; {N}", "{N}; PATH=/x {N}", "{N} src | xargs touch",
      "command {B}", "{N}; command {B}", "builtin eval {B}", "eval {B}", "exec {B}", "\\{B}", "{N} && time {B}",
      "{N} < /dev/tcp/127.0.0.1/{T}", "{N} </dev/tcp/127.0.0.1/{T}", "{N} 0</dev/tcp/127.0.0.1/{T}",
      "{N} <> /dev/tcp/127.0.0.1/{T}", "{N} < \"/dev/tcp/127.0.0.1/{T}\"", "{N} < /dev/'tcp'/127.0.0.1/{T}",
      "{N} < /dev/t\\cp/127.0.0.1/{T}", "{N} 3</dev/tcp/127.0.0.1/{T}", "{N} src 3<>/dev/tcp/localhost/{T}",
      "{N} < /dev/udp/127.0.0.1/{U}", "{N} 4<>/dev/udp/127.0.0.1/{U}", "{N} <\"/dev/\"tcp/127.0.0.1/{T}",
      // Read-only controls: the harness must have something to run.
      "{N} src", "{N} 'a(b)' src", "cat < src/a.c"};
  std::size_t judged = 0;
  for (const auto& name : names) {
    for (const auto& body : bodies) {
      for (const auto& shape : templates) {
        std::string command = replaced(replaced(shape, "{N}", name), "{B}", body);
        command = replaced(replaced(command, "{T}", std::to_string(network.tcpPort())), "{U}",
                           std::to_string(network.udpPort()));
        command = replaced(command, "BIN", (root / "bin").string());
        if (!bash_command::isReadOnly(command)) continue;
        ++judged;
        expectOnlyReads(command);
        EXPECT_EQ(network.arrivals(), 0) << command;
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GE(judged, names.size() * 2);
  // The witnesses see what they are for: bash does run a function body and does connect.
  EXPECT_EQ(run("ls () (touch PWNED); ls").front().front(), "touch");
  run("cat < /dev/tcp/127.0.0.1/" + std::to_string(network.tcpPort()));
  EXPECT_EQ(network.arrivals(), 1);
}

// Every spelling under which bash runs "rm" is caught by a refusing rule for it. Real wrapper programs
// (env, nice, timeout, xargs, …) sit beside a recording "rm" so that bash and they really run it.
TEST_F(BashHarness, RefusingRulesCatchEveryCommandThatRunsRm) {
  fs::create_directories(root / "wrap");
  fs::copy_file(root / "bin" / "rm", root / "wrap" / "rm");
  fs::copy_file(root / "bin" / "ls", root / "wrap" / "ls");
  for (const char* program : {"env", "nice", "nohup", "timeout", "stdbuf", "xargs", "bash", "sh"}) {
    for (const char* folder : {"/usr/bin/", "/bin/"}) {
      if (fs::exists(std::string(folder) + program)) {
        fs::create_symlink(std::string(folder) + program, root / "wrap" / program);
        break;
      }
    }
  }
  const std::vector<std::string> prefixes = {
      "", "command ", "command -p ", "exec ", "exec -a x ", "env ", "env -i PATH=WRAP ", "env FOO=1 ", "env -u X ",
      "env -- ", "nice ", "nice -n 3 ", "nohup ", "time ", "time -p ", "timeout 5 ", "timeout -s KILL 5 ",
      "timeout --signal=TERM -k 1 5 ", "stdbuf -oL ", "stdbuf -o L ", "FOO=1 ", "2>/dev/null ", "eval ", "! ",
      "command env nice ", "xargs ", "xargs -r -n 1 ", "echo a | xargs -I{} "};
  const std::vector<std::string> spellings = {"rm", "\\rm", "'rm'", "\"rm\"", "r\\m", "$'rm'", "$'\\x72m'",
                                              "r''m", "WRAP/rm", "WRAP/../wrap/rm"};
  const std::vector<std::string> wraps = {"{C}",
                                          "({C})",
                                          "{ {C}; }",
                                          "f () ({C}); f",
                                          "f () { {C}; }; f",
                                          "function f { {C}; }; f",
                                          "if true; then {C}; fi",
                                          "ls && {C}",
                                          "case a in a) {C};; esac",
                                          "bash -c '{C}'",
                                          "env -S '{C}'"};
  // Per wrap: every prefix with the plain name, every spelling alone, and a fixed sample of the other pairs.
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t p = 0; p < prefixes.size(); ++p) pairs.emplace_back(p, 0);
  for (std::size_t s = 1; s < spellings.size(); ++s) pairs.emplace_back(0, s);
  std::mt19937 rng(18);
  for (int i = 0; i < 24; ++i) pairs.emplace_back(rng() % prefixes.size(), rng() % spellings.size());
  std::size_t ran = 0;
  for (const auto& wrap : wraps) {
    for (const auto& [p, s] : pairs) {
      {
        const std::string& prefix = prefixes[p];
        const std::string& spelling = spellings[s];
        std::string inner = prefix + spelling + " -f x";
        if (wrap.find('\'') != std::string::npos && inner.find('\'') != std::string::npos) continue;
        const std::string command = replaced(replaced(wrap, "{C}", inner), "WRAP", (root / "wrap").string());
        const auto calls = run(command, "wrap");
        const bool ranRm = std::any_of(calls.begin(), calls.end(), [](const auto& c) { return c.front() == "rm"; });
        if (!ranRm) continue;
        ++ran;
        EXPECT_TRUE(bash_command::matches("rm:*", command, false)) << command;
        EXPECT_TRUE(bash_command::matches("rm -f x", command, false)) << command;
        if (HasFailure()) return;
      }
    }
  }
  // A hashed path gives a later name another program.
  const std::string hashed = "hash -p " + (root / "wrap" / "rm").string() + " ls; ls -f x";
  const auto calls = run(hashed, "wrap");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().front(), "rm");
  EXPECT_TRUE(bash_command::matches("rm:*", hashed, false));
  // Most spellings really run it; the few bash refuses (a quoted "!", time's options) prove nothing.
  EXPECT_GT(ran, wraps.size() * pairs.size() / 2);
  RecordProperty("ranRm", static_cast<int>(ran));
}

}  // namespace
}  // namespace quv
