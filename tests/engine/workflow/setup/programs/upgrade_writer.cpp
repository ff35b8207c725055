// Runs the upgrade action, approved, as agent AB01 (GitLab user "dev.user"), with the repository's own pack
// folder sealed in memory as the app's pack, in a folder that git answers for as its own top with a clean tree
// (the upgrade's git calls are tested against git elsewhere; here they would only slow each run). The program
// seals the pack once and then takes one job a line on its standard input, "<point> <microseconds> <folder>": a
// forked child runs the upgrade in the folder. With a point of 0 or more the child kills itself at that kill
// point (init/programs/kill_point.h); else, once the child puts its first file in place (or ends without
// writing), the program waits that many microseconds and SIGKILLs it (-1: lets it end). It answers
// "done <status> <microseconds>" on its standard output: the child's exit code (0 when the upgrade was written
// and read back, 1 when it was not) or "killed", and the time from its first write to its end. Exits when its
// input ends; 2 when the pack does not seal. Sealing once and forking keeps each run short.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "../../init/programs/kill_point.h"
#include "engine/workflow/init/init_git.h"
#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"
#include "engine/workflow/setup/setup_upgrade.h"

namespace {

using namespace quv::workflow;

class CleanGit final : public WorkflowInit::Git {
 public:
  using Strings = std::vector<std::string>;
  WorkflowInit::GitResult<std::string> topLevel(const std::filesystem::path& dir, std::stop_token) const override {
    return dir.string();
  }
  WorkflowInit::GitResult<Strings> remotes(const std::filesystem::path&, std::stop_token) const override {
    return Strings{"origin"};
  }
  WorkflowInit::GitResult<bool> tracked(const std::filesystem::path&, const std::string&, std::stop_token) const override {
    return true;
  }
  WorkflowInit::GitResult<bool> ignored(const std::filesystem::path&, const std::string&, std::stop_token) const override {
    return false;
  }
  WorkflowInit::GitResult<std::string> head(const std::filesystem::path&, std::stop_token) const override {
    return std::string(40, 'a');
  }
  WorkflowInit::GitResult<Strings> changed(const std::filesystem::path&, std::stop_token) const override {
    return Strings{};
  }
};

class User final : public WorkflowInit::Platform {
 public:
  std::expected<gitlab::GitLabClient::Project, gitlab::Failure> readProject(std::stop_token) const override {
    return gitlab::GitLabClient::Project{};
  }
  std::expected<std::string, gitlab::Failure> currentUser(std::stop_token) const override { return "dev.user"; }
};

// The child: the upgrade, killed at `point`, one byte on `ready` before its first file goes in place.
[[noreturn]] void upgrade(const WorkflowPackContent& pack, const std::string& folder, long point, int ready) {
  bool said = false;
  const test::KillPoint kill(point, [&] {
    if (!said && ::write(ready, "r", 1) == 1) said = true;
  });
  const CleanGit git;
  const User user;
  const WorkflowSetupUpgrade::Env env{folder, &git, &user, &pack, [] { return std::chrono::system_clock::now(); },
                                          kill.ops()};
  const auto report = WorkflowSetupUpgrade::run(env, std::string("AB01"), false, true);
  const bool done = !report.results.empty() && report.results.back().validator == "read-back" &&
                    report.results.back().status == WorkflowCheckResult::Status::passed;
  ::_exit(done ? 0 : 1);
}

}  // namespace

int main() {
  auto folder = WorkflowPackSealer::readFolder(WORKFLOW_PACK_SOURCE);
  if (!folder) return 2;
  auto record = WorkflowPackSealer::seal(folder->first, folder->second, WorkflowPackSealer::Keys::random());
  if (!record) return 2;
  const auto pack = WorkflowPackContent::load(*record);
  if (!pack) return 2;
  long point = -1;
  long delay = -1;
  std::string dir;
  while (std::cin >> point >> delay && std::getline(std::cin >> std::ws, dir)) {
    int ready[2];
    if (::pipe(ready) != 0) return 2;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) {
      ::close(ready[0]);
      upgrade(*pack, dir, point, ready[1]);
    }
    ::close(ready[1]);
    char byte = 0;
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    const auto start = std::chrono::steady_clock::now();
    if (point < 0 && delay >= 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const std::string how = WIFEXITED(status) ? std::to_string(WEXITSTATUS(status)) : "killed";
    std::printf("done %s %lld\n", how.c_str(), static_cast<long long>(took.count()));
    std::fflush(stdout);
  }
  return 0;
}
