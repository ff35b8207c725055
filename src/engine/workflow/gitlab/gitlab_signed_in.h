// GitLab calls sent only to a host the user signed glab in to. glab puts its token (GITLAB_TOKEN above all,
// which holds for every host) into a call to whatever host it is pointed at, and a cloned repository's
// remote can point it anywhere: a call to a server ("glab api") goes out only when its host is one "glab auth
// status" lists, or the user's own GITLAB_HOST.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/proc/process_spawn.h"
#include "engine/workflow/gitlab/gitlab_output.h"

namespace quv::workflow::gitlab {

// The hosts glab is signed in to, read once (hosts()) and kept; a host that is not among the kept ones has
// them read once more, so a login made meanwhile counts. Callable from any thread.
class SignedInHosts {
 public:
  // The process's one list.
  static const std::shared_ptr<SignedInHosts>& shared();

  // Whether glab is signed in to `host` (letter case aside), asking `runner` (no working folder) when the
  // list is not kept yet or does not hold the host; `listed` gets the list the answer was read from.
  std::expected<bool, Failure> holds(const std::string& host, const Runner& runner, std::vector<std::string>& listed,
                                     std::stop_token stop);
  // Forgets the kept list (tests).
  void forget();

 private:
  std::mutex lock;
  std::optional<std::vector<std::string>> kept;
};

// The host a glab call goes to unless the user chose it: the value of its "--hostname"; without one and
// without a GITLAB_HOST of the user's, the host of the working folder's remote. Nothing when glab goes where
// the user's own setting says (GITLAB_HOST, or no remote host at all).
std::optional<std::string> chosenHost(const std::vector<std::string>& args, const Environment& environment,
                                      const std::optional<std::filesystem::path>& directory, std::stop_token stop);

// `runner` with every "api" call checked first: a host (chosenHost) that is neither signed in nor the user's
// GITLAB_HOST gives `notLoggedIn` with texts::hostNotSignedIn and no glab run. `environment` is the one the
// runner was made with.
Runner signedInOnly(Runner runner, Environment environment, std::shared_ptr<SignedInHosts> hosts);

// What the workflow tools reach GitLab through: execRunner(environment) behind signedInOnly with the
// process's list.
Runner signedInRunner(Environment environment);

}  // namespace quv::workflow::gitlab
