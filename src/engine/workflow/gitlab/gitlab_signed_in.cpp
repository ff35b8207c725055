/*
 * Refuses a "glab api" call to a host glab is not signed in to, before the call is made.
 * signedInOnly works out the target with chosenHost, asks SignedInHosts whether it is listed, and
 * then either passes the call on unchanged or returns a notLoggedIn failure. The list is kept
 * behind a lock and shared by the runners signedInRunner makes. This check has to wrap the runner
 * from outside, because the inner one may take "--hostname" out of the arguments.
 */
#include "engine/workflow/gitlab/gitlab_signed_in.h"

#include <algorithm>

#include "engine/workflow/gitlab/gitlab_hosts.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/gitlab/gitlab_remote.h"
#include "engine/workflow/gitlab/gitlab_runner.h"
#include "engine/workflow/gitlab/gitlab_texts.h"

namespace quv::workflow::gitlab {
namespace {

// A host as written in a remote, an option or GITLAB_HOST (which may be an address): without a scheme and
// a trailing "/", letter case aside.
std::string hostKey(std::string_view host) {
  if (const std::size_t scheme = host.find("://"); scheme != std::string_view::npos) host.remove_prefix(scheme + 3);
  while (host.ends_with('/')) host.remove_suffix(1);
  // Lowers ASCII letters alone and keeps a port: "GitLab.Local:8443/" becomes "gitlab.local:8443",
  // which differs from "gitlab.local".
  std::string key(host);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

bool among(const std::vector<std::string>& hosts, const std::string& host) {
  const std::string key = hostKey(host);
  return std::ranges::any_of(hosts, [&key](const std::string& one) { return hostKey(one) == key; });
}

std::optional<std::string> usersHost(const Environment& environment) {
  const auto found = environment.find("GITLAB_HOST");
  // An empty GITLAB_HOST counts as unset.
  if (found == environment.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

}  // namespace

const std::shared_ptr<SignedInHosts>& SignedInHosts::shared() {
  static const std::shared_ptr<SignedInHosts> one = std::make_shared<SignedInHosts>();
  return one;
}

std::expected<bool, Failure> SignedInHosts::holds(const std::string& host, const Runner& runner,
                                                  std::vector<std::string>& listed, std::stop_token stop) {
  {
    std::lock_guard guard(lock);
    // The kept list can only answer yes. A host it lacks causes a new read, so a sign-in made
    // since then is noticed.
    if (kept && among(*kept, host)) {
      listed = *kept;
      return true;
    }
  }
  // Runs without the lock, so a slow glab does not block other threads; two of them may read at
  // once, and the later one's list is kept.
  auto read = hosts(runner, std::nullopt, std::move(stop));
  // A failed read leaves the kept list as it was.
  if (!read) return std::unexpected(std::move(read.error()));
  {
    std::lock_guard guard(lock);
    // Copied, since the caller's `listed` takes the original below.
    kept = *read;
  }
  listed = std::move(*read);
  return among(listed, host);
}

void SignedInHosts::forget() {
  std::lock_guard guard(lock);
  kept.reset();
}

std::optional<std::string> chosenHost(const std::vector<std::string>& args, const Environment& environment,
                                      const std::optional<std::filesystem::path>& directory, std::stop_token stop) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--hostname") return args[i + 1];
  }
  // GITLAB_HOST outranks the folder's remote, and the empty result tells signedInOnly that there
  // is nothing to check.
  if (usersHost(environment)) return std::nullopt;
  std::string remote = remoteHost(directory, std::move(stop));
  if (remote.empty()) return std::nullopt;
  return remote;
}

Runner signedInOnly(Runner runner, Environment environment, std::shared_ptr<SignedInHosts> hosts) {
  return [runner = std::move(runner), environment = std::move(environment), hosts = std::move(hosts)](
             const std::vector<std::string>& args, const std::optional<std::string>& input,
             const std::optional<std::filesystem::path>& directory,
             std::stop_token stop) -> std::expected<Output, Failure> {
    // Other glab commands pass through unchecked.
    if (args.empty() || args.front() != "api") return runner(args, input, directory, stop);
    const std::optional<std::string> host = chosenHost(args, environment, directory, stop);
    const std::optional<std::string> user = usersHost(environment);
    // A host equal to the user's own GITLAB_HOST is accepted without asking for the list.
    if (host && !(user && hostKey(*user) == hostKey(*host))) {
      std::vector<std::string> listed;
      // The list is read through the inner runner, so that reading it does not come back into this
      // check.
      const auto held = hosts->holds(*host, runner, listed, stop);
      if (!held) return std::unexpected(held.error());
      if (!*held) {
        return std::unexpected(
            Failure{Code::notLoggedIn, maskSecrets(texts::hostNotSignedIn(*host, listed)), 0, true});
      }
    }
    return runner(args, input, directory, std::move(stop));
  };
}

Runner signedInRunner(Environment environment) {
  // Takes a copy, because the environment is moved into the check on the next line.
  Runner plain = execRunner(environment);
  return signedInOnly(std::move(plain), std::move(environment), SignedInHosts::shared());
}

}  // namespace quv::workflow::gitlab
