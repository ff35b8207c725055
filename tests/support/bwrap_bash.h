// Runs shell commands in real bash inside bubblewrap, for tests of what the permission gate lets run: the
// whole file system read-only, only a scratch folder writable, no network unless asked, and a PATH whose
// first folder holds recording stand-ins. A case that goes wrong cannot touch the machine.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quv::test {

struct BwrapOptions {
  std::filesystem::path scratch;  // writable; everything else is read-only (none when empty)
  std::filesystem::path cwd;      // where the command starts, inside the scratch folder
  std::vector<std::string> env;   // NAME=value, the whole environment
  bool network = false;           // keep the host's network (loopback listeners included)
  // Every namespace of its own (user, IPC, PID, network, UTS, cgroup), the command running as this user
  // id, never root, inside; `network` is then ignored.
  std::optional<int> isolatedUid;
  int seconds = 20;  // the command's time limit
  // Files bound read-only over others (a recording stand-in over /usr/bin/rm), source then target.
  std::vector<std::pair<std::string, std::string>> binds;
};

struct BwrapResult {
  int status = -1;  // the exit status, -1 when it did not exit normally
  std::string output;
};

inline bool bwrapWorks() {
  return ::access("/usr/bin/bwrap", X_OK) == 0 &&
         std::system("/usr/bin/bwrap --ro-bind / / --dev /dev --proc /proc --unshare-pid /bin/true >/dev/null 2>&1") == 0;
}

inline BwrapResult bwrapBash(const std::string& command, const BwrapOptions& options) {
  std::vector<std::string> args{"/usr/bin/bwrap", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc",
                                "--tmpfs", "/tmp"};
  if (!options.scratch.empty()) args.insert(args.end(), {"--bind", options.scratch.string(), options.scratch.string()});
  for (const auto& [source, target] : options.binds) args.insert(args.end(), {"--ro-bind", source, target});
  if (options.isolatedUid) {
    const std::string id = std::to_string(*options.isolatedUid);
    args.insert(args.end(), {"--unshare-all", "--uid", id, "--gid", id});
  } else {
    if (!options.network) args.emplace_back("--unshare-net");
    args.emplace_back("--unshare-pid");
  }
  args.insert(args.end(), {"--die-with-parent", "--new-session", "--clearenv", "--chdir", options.cwd.string()});
  for (const auto& entry : options.env) {
    const std::size_t eq = entry.find('=');
    args.insert(args.end(), {"--setenv", entry.substr(0, eq), entry.substr(eq + 1)});
  }
  args.insert(args.end(), {"--", "/usr/bin/timeout", std::to_string(options.seconds), "/bin/bash", "--noprofile",
                           "--norc", "-c", command});
  // Everything the child needs is ready before the fork, so that it only calls what is safe between fork and
  // exec while other threads run; the pipe is closed on exec in the children of other threads.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return {};
  }
  if (pid == 0) {
    ::dup2(pipeEnds[1], 1);
    ::dup2(pipeEnds[1], 2);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  BwrapResult result;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Recording stand-ins: each named program, when run, appends its name and words (separated by 0x1f) as
// one line to the file named by QUV_SHIM_LOG and exits 0.
inline void writeShims(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  std::filesystem::create_directories(folder);
  for (const auto& name : names) {
    const auto shim = folder / name;
    std::ofstream(shim) << "#!/bin/bash\n"
                           "{ printf '%s\\x1f' \"${0##*/}\" \"$@\"; printf '\\n'; } >> \"$QUV_SHIM_LOG\"\n";
    std::filesystem::permissions(shim, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_exec);
  }
}

// The programs the stand-ins recorded, in order.
inline std::vector<std::vector<std::string>> shimCalls(const std::filesystem::path& log) {
  std::vector<std::vector<std::string>> calls;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> words;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\x1f')) words.push_back(field);
    if (!words.empty()) calls.push_back(words);
  }
  return calls;
}

// Every regular file below a folder with its content, for "nothing was written" checks.
inline std::set<std::pair<std::string, std::string>> treeContents(const std::filesystem::path& folder) {
  std::set<std::pair<std::string, std::string>> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_symlink() || !entry.is_regular_file()) {
      out.emplace(entry.path().string(), entry.is_directory() ? "/" : "@");
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    out.emplace(entry.path().string(), content.str());
  }
  return out;
}

}  // namespace quv::test
