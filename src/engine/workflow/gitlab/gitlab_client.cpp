/*
 * Chooses the host a glab call names, builds the path prefix and JSON bodies that the request
 * methods send, and computes an issue's freshness token. Requests go through api(), which asks
 * callHost() before each run; that may start the remote lookup and leave its result in the cache
 * shared by the copies. The text builders run nothing and keep no state: the same input gives the
 * same bytes, which the token depends on.
 */
#include "engine/workflow/gitlab/gitlab_client.h"

#include <algorithm>

#include "engine/base/sha256.h"
#include "engine/base/text.h"
#include "engine/net/http_helpers.h"
#include "engine/workflow/gitlab/gitlab_client_calls.h"
#include "engine/workflow/gitlab/gitlab_remote.h"
#include "engine/workflow/json/json_indent.h"

namespace quv::workflow::gitlab {

// The copy is made while the guard is held, so a store() on another thread cannot change the text
// under the caller.
std::optional<std::string> RemoteHostCache::get() const {
  std::lock_guard guard(lock);
  return value;
}

void RemoteHostCache::store(std::string host) {
  std::lock_guard guard(lock);
  value = std::move(host);
}

GitLabClient::GitLabClient(Runner run, std::optional<std::string> host, std::optional<std::string> projectID,
                           std::optional<std::filesystem::path> directory, const Environment& environment)
    : run(std::move(run)),
      host(std::move(host)),
      projectID(std::move(projectID)),
      directory(std::move(directory)),
      remoteHost([](const std::optional<std::filesystem::path>& folder, std::stop_token stop) {
        // The qualified name is needed: inside the class, remoteHost alone names the member being
        // set here.
        return gitlab::remoteHost(folder, std::move(stop));
      }),
      remoteCache_(std::make_shared<RemoteHostCache>()) {
  if (auto found = environment.find("GITLAB_HOST"); found != environment.end()) userHost_ = found->second;
}

std::optional<std::string> GitLabClient::callHost() const {
  if (host && !host->empty()) return host;
  if (projectID) return host;
  if (userHost_ && !userHost_->empty()) return host;
  if (auto remembered = remoteCache_->get()) return remembered;
  // The lookup runs without the lock, so calls that find the cache empty at the same moment each
  // do it, and the last store stays.
  std::string found = remoteHost(directory, stop);
  remoteCache_->store(found);
  return found;
}

std::string GitLabClient::prefix() const { return "projects/" + projectID.value_or(":id"); }

std::string GitLabClient::token(const Issue& issue) {
  // A sorted copy makes the token independent of the order GitLab lists labels in: {"b","a"} and
  // {"a","b"} both give ["a","b"].
  std::vector<std::string> labels = issue.labels;
  // std::string compares as unsigned bytes: a proper prefix first, upper case before lower, ASCII first.
  std::stable_sort(labels.begin(), labels.end());
  // Body "x", labels b and a, and state "opened" give
  // {"body":"x","labels":["a","b"],"state":"opened"}. Another member order or spacing would change
  // the token of an unchanged issue.
  std::string canonical = R"({"body":)";
  JSONIndent::appendString(canonical, issue.body());
  canonical += R"(,"labels":[)";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) canonical += ',';
    JSONIndent::appendString(canonical, labels[i]);
  }
  canonical += R"(],"state":)";
  JSONIndent::appendString(canonical, issue.state);
  canonical += '}';
  return SHA256::digestText(canonical);
}

std::string GitLabClient::json(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out = "{";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += ',';
    JSONIndent::appendString(out, pairs[i].first);
    out += ':';
    JSONIndent::appendString(out, pairs[i].second);
  }
  return out + "}";
}

std::string GitLabClient::updateBody(const Update& update) {
  std::vector<std::pair<std::string, std::string>> members;
  if (!update.addLabels.empty()) members.emplace_back("add_labels", calls::joined(update.addLabels));
  // A body or title set to the empty text is still sent and so clears the field, whereas empty
  // label lists and an empty state event count as not set.
  if (update.body) members.emplace_back("description", *update.body);
  if (!update.removeLabels.empty()) members.emplace_back("remove_labels", calls::joined(update.removeLabels));
  if (!update.stateEvent.empty()) members.emplace_back("state_event", update.stateEvent);
  if (update.title) members.emplace_back("title", *update.title);
  return json(members);
}

std::string queryEncoded(std::string_view text) {
  if (!text::isValidUTF8(text)) return std::string(text);
  // "feature/a b" becomes "feature%2Fa%20b": with its slash encoded, a branch name stays one
  // segment of a path.
  return http::percentEncoded(text);
}

}  // namespace quv::workflow::gitlab
