// The app's secrets stay out of reach of its children: reading another process's environ, mem, maps or
// cmdline (or walking a process's folder or /proc) is not read-only, and the app marks itself
// non-dumpable, so a reader of the same user is refused its /proc files whatever the gate says.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/policy/permissions/bash_command.h"
#include "engine/policy/permissions/permission_gate.h"
#include "engine/proc/non_dumpable.h"
#include "support/bwrap_bash.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

TEST(ProcessSecrets, ReadingAnotherProcessesFilesIsNotReadOnly) {
  for (const char* command : {"cat /proc/1/environ", "cat /proc/1234/mem", "head /proc/1/maps",
                              "cat /proc/1/cmdline", "cat /proc/1/task/2/environ", "cat //proc//1//environ",
                              "cat /proc/./1/environ", "cat /proc/2/../1/environ", "cat ../../../../proc/1/environ",
                              "cat < /proc/1/environ", "cat </proc/1/environ", "grep -r KEY /proc/1",
                              "grep -ra KEY /proc", "grep -ra KEY /proc/", "cat '/proc/1/environ'",
                              "cat /pr\\oc/1/environ", "ls && cat /proc/77/environ"}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(bash_command::isReadOnly(command));
    EXPECT_FALSE(bash_command::isFileExploration(command));
  }
  // The reader's own files and the system's are read as before.
  for (const char* command : {"cat /proc/self/environ", "cat /proc/cpuinfo", "cat /proc/self/status", "ls proc",
                              "cat src/proc/1/notes", "cat /proc/meminfo", "ls /proc/sys"}) {
    EXPECT_TRUE(bash_command::isReadOnly(command)) << command;
  }
}

TEST(ProcessSecrets, TheGateAsksAndThoseItLetsRunReadNoOtherProcess) {
  test::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  fs::create_directories(root / "work");
  auto gate = PermissionGate::make(PermissionMode::defaultMode, {}, {}, (root / "work").string(), root.string());
  ASSERT_TRUE(gate.has_value());
  const auto plan = PermissionGate::make(PermissionMode::plan, {}, {}, (root / "work").string(), root.string());
  for (const char* command : {"cat /proc/1/environ", "cat /proc/1/cmdline | tr '\\0' ' '"}) {
    EXPECT_EQ(gate->evaluate("Bash", JSONObject{{"command", command}}, false, false).reason,
              "no rule matched; default mode asks")
        << command;
    EXPECT_EQ(plan->evaluate("Bash", JSONObject{{"command", command}}, false, false).kind, PermissionDecision::Kind::deny);
  }
  if (!test::bwrapWorks()) return;
  test::BwrapOptions options;
  options.scratch = root;
  options.cwd = root / "work";
  options.env = {"PATH=/usr/bin:/bin"};
  for (const char* command : {"cat /proc/self/status", "cat /proc/cpuinfo"}) {
    ASSERT_TRUE(gate->isReadOnlyBash(JSONObject{{"command", command}}));
    const auto before = test::treeContents(root);
    EXPECT_EQ(test::bwrapBash(command, options).status, 0) << command;
    EXPECT_EQ(test::treeContents(root), before);
  }
}

// A process of uid 65534; a reader of that uid (started with setpriv) opens its environ unless the holder
// marked itself non-dumpable, as the app does at start.
int readAsNobody(pid_t holder) {
  const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups cat /proc/" +
                              std::to_string(holder) + "/environ >/dev/null 2>&1";
  return std::system(command.c_str());
}

pid_t holder(bool markNonDumpable, int ready[2]) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    // Changing the user already clears the flag; the control sets it back as a fresh program has it.
    ::prctl(PR_SET_DUMPABLE, 1);
    if (markNonDumpable) {
      if (!non_dumpable::mark() || non_dumpable::isDumpable() || ::prctl(PR_GET_DUMPABLE) != 0) ::_exit(101);
    }
    (void)!::write(ready[1], "r", 1);
    ::pause();
    ::_exit(0);
  }
  return pid;
}

TEST(ProcessSecrets, ANonDumpableProcessKeepsItsEnvironmentFromItsOwnUser) {
  if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "needs root and setpriv";
  for (const bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "non-dumpable" : "dumpable");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = holder(mark, ready);
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const int status = readAsNobody(pid);
    if (mark) {
      EXPECT_NE(status, 0) << "a reader of the same user read the environment";
    } else {
      EXPECT_EQ(status, 0) << "the reader could not read a dumpable process (the check would prove nothing)";
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

}  // namespace
}  // namespace quv
