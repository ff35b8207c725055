// What one git or glab child left behind, and the glab runner every GitLab call goes through.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/proc/child_group.h"
#include "engine/workflow/gitlab/gitlab_failure.h"

namespace quv::workflow::gitlab {

struct Output {
  std::string out;  // everything the child wrote to its standard output, in order
  std::string err;  // the same for its standard error
  // The exit code, or for a child a signal ended the signal's number (15 after a stop ended it).
  std::int32_t status = 0;
  friend bool operator==(const Output&, const Output&) = default;
};

// Runs glab once with `args`, `input` as its standard input (nothing: the null device; an empty text: a pipe
// that ends at once) in `directory` (nothing: this process's folder). A non-zero status is no failure here: the
// caller reads the Output. Fails only when glab is missing or the child cannot start. A stop ends the child's
// process group and the call still gives the Output collected so far. Callable from any thread.
using Runner = std::function<std::expected<Output, Failure>(
    const std::vector<std::string>& args, const std::optional<std::string>& input,
    const std::optional<std::filesystem::path>& directory, std::stop_token stop)>;

// How a child is ended and how long its output is waited for.
struct RunOptions {
  // From the SIGTERM of a stop to the SIGKILL of whatever is left of the child's group.
  std::chrono::nanoseconds killGrace = std::chrono::seconds(2);
  // After the child ended, how long output still comes (from what it left running and holding the pipes)
  // before the rest is dropped.
  std::chrono::nanoseconds drainLimit = std::chrono::milliseconds(500);
  ChildGroups* registry = nullptr;  // nothing: ChildGroups::shared(), killed at quit
};

}  // namespace quv::workflow::gitlab
