/*
 * Builds environments for children and starts a child with posix_spawn. The spawn turns a spec
 * into file actions, attributes, argument pointers and environment text, which all have to stay
 * alive until the spawn call returns. Each failure comes back as an errno value in a LaunchError,
 * and no child is left to reap then.
 */
#include "engine/proc/process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <system_error>

extern char** environ;

namespace quv {

Environment currentEnvironment() {
  Environment env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    // Splits at the first "=", so "A=b=c" gives A the value "b=c"; of two entries with one name,
    // the first is kept.
    env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return env;
}

Environment environmentWithoutKeys(const Environment& overrides) {
  Environment env = currentEnvironment();
  for (std::string_view name : ownKeyVariables) env.erase(std::string(name));
  // Overrides go in after the removal, so one that names a key variable puts it back.
  for (const auto& [name, value] : overrides) env[name] = value;
  return env;
}

std::string LaunchError::describe() const { return std::system_category().message(code); }

namespace {

// The destructor frees the actions on every early return of spawnProcess.
struct FileActions {
  posix_spawn_file_actions_t value;
  FileActions() { posix_spawn_file_actions_init(&value); }
  ~FileActions() { posix_spawn_file_actions_destroy(&value); }
};

struct Attributes {
  posix_spawnattr_t value;
  Attributes() { posix_spawnattr_init(&value); }
  ~Attributes() { posix_spawnattr_destroy(&value); }
};

int addStream(posix_spawn_file_actions_t* actions, int fd, int target, int openFlags) {
  // The copy made by dup2 stays open across exec, so the caller's own descriptor can be
  // close-on-exec.
  if (fd >= 0) return posix_spawn_file_actions_adddup2(actions, fd, target);
  return posix_spawn_file_actions_addopen(actions, target, "/dev/null", openFlags, 0);
}

}  // namespace

std::expected<pid_t, LaunchError> spawnProcess(const ProcessSpec& spec) {
  if (spec.argv.empty() || spec.argv.front().empty()) return std::unexpected(LaunchError{ENOENT});

  FileActions actions;
  int rc = 0;
  if ((rc = addStream(&actions.value, spec.stdinFd, 0, O_RDONLY)) != 0) return std::unexpected(LaunchError{rc});
  if ((rc = addStream(&actions.value, spec.stdoutFd, 1, O_WRONLY)) != 0) return std::unexpected(LaunchError{rc});
  if ((rc = addStream(&actions.value, spec.stderrFd, 2, O_WRONLY)) != 0) return std::unexpected(LaunchError{rc});
  // File actions run in the order they are added, so the closing comes after the copies, whose
  // sources it would otherwise close. With inheritedFd 7, descriptor 7 is copied to 3 and
  // everything from 4 up is closed; without one, closing starts at 3.
  int firstClosed = inheritedFdNumber;
  if (spec.inheritedFd >= 0) {
    if (spec.inheritedFd <= 2) return std::unexpected(LaunchError{EBADF});
    // A descriptor duplicated onto itself loses its close-on-exec flag.
    if ((rc = posix_spawn_file_actions_adddup2(&actions.value, spec.inheritedFd, inheritedFdNumber)) != 0) {
      return std::unexpected(LaunchError{rc});
    }
    firstClosed = inheritedFdNumber + 1;
  }
  // Nothing else of ours leaks into the child, whatever another thread opened without O_CLOEXEC.
  if ((rc = posix_spawn_file_actions_addclosefrom_np(&actions.value, firstClosed)) != 0) {
    return std::unexpected(LaunchError{rc});
  }
  if (!spec.cwd.empty()) {
    if ((rc = posix_spawn_file_actions_addchdir_np(&actions.value, spec.cwd.c_str())) != 0) {
      return std::unexpected(LaunchError{rc});
    }
  }

  Attributes attrs;
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  // setsid makes the group as well; a session leader could not be moved into another group.
  const short group = spec.newSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(&attrs.value, group | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // Zero makes the child's own pid the group id; it has no effect when the session flag was chosen
  // instead.
  posix_spawnattr_setpgroup(&attrs.value, 0);
  // Ignored and blocked signals survive exec, so without these two settings a SIGTERM blocked in
  // the calling thread would stay blocked in the child.
  posix_spawnattr_setsigdefault(&attrs.value, &all);
  posix_spawnattr_setsigmask(&attrs.value, &none);

  std::vector<char*> argv;
  argv.reserve(spec.argv.size() + 1);
  for (const auto& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> envText;
  std::vector<char*> envp;
  char** envPointer = environ;
  if (spec.env) {
    envText.reserve(spec.env->size());
    for (const auto& [name, value] : *spec.env) envText.push_back(name + "=" + value);
    // Pointers are taken only once all the strings are in place, because a vector that grows moves
    // its strings and would leave earlier pointers dangling.
    for (auto& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    envPointer = envp.data();
  }

  pid_t pid = 0;
  bool usePath = spec.searchPath && spec.argv.front().find('/') == std::string::npos;
  rc = usePath ? posix_spawnp(&pid, argv[0], &actions.value, &attrs.value, argv.data(), envPointer)
               : posix_spawn(&pid, argv[0], &actions.value, &attrs.value, argv.data(), envPointer);
  // These calls return the error number itself rather than setting errno.
  if (rc != 0) return std::unexpected(LaunchError{rc});
  return pid;
}

}  // namespace quv
