// What glab prints, as the fake glab prints it: one home for each text.
#pragma once

#include <string>
#include <string_view>

namespace quv::test::glab_texts {

// An HTTP error: "glab: 404 Project Not Found (HTTP 404)"; the message is the answer's "message" (or
// "error") member.
inline std::string httpError(std::string_view message, int status) {
  return "glab: " + std::string(message) + " (HTTP " + std::to_string(status) + ")\n";
}
// A host whose name does not resolve.
inline std::string noSuchHost(std::string_view host, std::string_view path) {
  return "glab: Get \"https://" + std::string(host) + "/api/v4/" + std::string(path) + "\": dial tcp: lookup " +
         std::string(host) + ": no such host\n";
}
inline constexpr std::string_view placeholderFailed =
    "glab: unable to expand placeholder in path: none of the git remotes configured for this repository points "
    "to a known GitLab host. Please use `glab auth login` to authenticate and configure a new host for glab.\n";
inline std::string unknownFlag(std::string_view flag) { return "ERROR: unknown flag: " + std::string(flag) + "\n"; }
inline std::string unknownCommand(std::string_view command) {
  return "ERROR: unknown command \"" + std::string(command) + "\" for \"glab\"\n";
}
inline std::string loggedIn(std::string_view host, std::string_view user) {
  const std::string h(host);
  return h + "\n  ✓ Logged in to " + h + " as " + std::string(user) +
         " (/root/.config/glab-cli/config.yml)\n  ✓ Git operations for " + h +
         " configured to use https protocol.\n  ✓ API calls for " + h + " are made over https protocol.\n" +
         "  ✓ REST API Endpoint: https://" + h + "/api/v4/\n  ✓ Token found: **************************\n";
}
inline constexpr std::string_view noLogins =
    "No GitLab instances have been authenticated with glab. Run `glab auth login` to authenticate.\n";
// GitLab's answer to a body that does not say it is JSON.
inline constexpr std::string_view unsupportedMediaType = R"({"error":"415 Unsupported Media Type"})";
// GitLab's answer on a path it has no route for.
inline constexpr std::string_view routeNotFound = R"({"error":"404 Not Found"})";

}  // namespace quv::test::glab_texts
