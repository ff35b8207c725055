/*
 * Derives the channel's server setting from the dispatch server, filters its tools, finds the
 * product name for a folder and words the registration notices. The name comes from git or the
 * folder path and goes through judged, which normalises a candidate before testing it. SessionBox
 * is the state shared with the push stream: whoever registers sets the id, and streamHeaders reads
 * it. line and quote are also used by the message code to put foreign text into notices and
 * prompts.
 */
#include "engine/workgroups/orch_channel_setup.h"

#include <algorithm>
#include <filesystem>

#include "engine/base/text.h"
#include "engine/mcp/mcp_config.h"
#include "engine/proc/process_spawn.h"
#include "engine/workflow/gitlab/gitlab_git.h"

namespace quv::orch_channel {

namespace {

// Sent by streamHeaders as the client kind.
constexpr std::string_view kClientKind = "quv-mac";

std::string_view withoutTrailingSlashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// A tool name with an empty tool part, which isChannelTool uses as the prefix to match.
std::string toolPrefix() { return mcp_config::toolName(serverName, ""); }

// git's trimmed standard output when it started, exited 0 and said something.
std::optional<std::string> gitAnswer(std::string_view folder, std::vector<std::string> args, std::stop_token stop) {
  auto ran = workflow::gitlab::git(args, std::filesystem::path(folder), currentEnvironment(), std::move(stop));
  if (!ran || ran->status != 0) return std::nullopt;
  // Repaired first, so the trimming works on valid UTF-8.
  const std::string out(text::trim(text::repairUTF8(ran->out), text::TrimSet::whitespacesAndNewlines));
  if (out.empty()) return std::nullopt;
  return out;
}

// "/work/shop/" gives "shop"; a text without a slash is returned whole.
std::string lastComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A repository name as a product would be named: trimmed, lower-cased, without ".git" and the workflow prefix.
std::string normalised(std::string_view repo) {
  // Lower-casing comes first, so the ending and the prefix match in any letter case:
  // "Workflow-Project-Shop.git" becomes "shop".
  std::string name = text::lowercased(text::trim(repo, text::TrimSet::whitespacesAndNewlines));
  if (name.ends_with(".git")) name.resize(name.size() - 4);
  constexpr std::string_view prefix = "workflow-project-";
  if (name.starts_with(prefix)) name.erase(0, prefix.size());
  return name;
}

// The candidate that breaks the rule is reported as it would have been named.
FolderProduct judged(std::string_view candidate) {
  // "My_App" is tested as "my_app" and fails for the underscore, so "my_app" is what ends up in
  // bad.
  std::string name = normalised(candidate);
  if (validProduct(name)) return {std::move(name), ""};
  return {std::nullopt, std::move(name)};
}

}  // namespace

// "base/mcp/" gives "base/mcp/orch"; "base/v2" gives nothing, and attach then leaves the list as
// it was.
std::optional<std::string> url(std::string_view dispatchURL) {
  const std::string_view trimmed = withoutTrailingSlashes(dispatchURL);
  if (!trimmed.ends_with("/mcp")) return std::nullopt;
  return std::string(trimmed) + "/orch";
}

// Returns the list unchanged whenever there is nothing to add, so calling it again on its own
// result adds no second channel once isChannel recognises the first.
std::vector<MCPServerConfig> attach(const std::vector<MCPServerConfig>& servers) {
  if (servers.empty()) return servers;
  for (const MCPServerConfig& server : servers) {
    if (isChannel(server)) return servers;
  }
  auto dispatch = std::find_if(servers.begin(), servers.end(),
                               [](const MCPServerConfig& s) { return s.dispatch && s.usesSignIn(); });
  if (dispatch == servers.end()) return servers;
  const auto address = url(dispatch->url);
  if (!address) return servers;
  // Headers, timeout, pin and client id are copied from the dispatch server, so the channel
  // connects on the same terms. A new connection setting that matters for dispatch has to be
  // copied here too.
  MCPServerConfig channel;
  channel.name = std::string(serverName);
  channel.url = *address;
  channel.headers = dispatch->headers;
  channel.auth = std::string(MCPServerConfig::authOrg);
  // The search above picks servers by this mark; false keeps the channel from being taken for a
  // dispatch server.
  channel.dispatch = false;
  channel.timeout = dispatch->timeout;
  channel.tlsPin = dispatch->tlsPin;
  channel.authClientID = dispatch->authClientID;
  std::vector<MCPServerConfig> out;
  for (const MCPServerConfig& server : servers) {
    // Another server that already uses the channel's name is left out, so the name stands for one
    // entry only.
    if (server.name != serverName) out.push_back(server);
  }
  out.push_back(std::move(channel));
  return out;
}

bool isChannelTool(std::string_view modelToolName) { return modelToolName.starts_with(toolPrefix()); }

std::vector<std::shared_ptr<Tool>> visible(const std::vector<std::shared_ptr<Tool>>& tools, bool registered) {
  if (registered) return tools;
  std::vector<std::shared_ptr<Tool>> out;
  for (const auto& tool : tools) {
    if (!isChannelTool(tool->spec().name)) out.push_back(tool);
  }
  return out;
}

// Holds the full names as the model sees them, not the short ones in allowedTools.
std::set<std::string> allowedToolNames() {
  std::set<std::string> out;
  for (std::string_view tool : allowedTools) out.insert(mcp_config::toolName(serverName, tool));
  return out;
}

bool validProduct(std::string_view name) {
  // The length test must come first, since front() below needs a name that isn't empty.
  if (name.size() < 2 || name.size() > 41) return false;
  if (name.front() < 'a' || name.front() > 'z') return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// For callers that need only a valid name; productForFolder also keeps the rejected one.
std::optional<std::string> productFromRepo(std::string_view repo) { return judged(repo).product; }

std::optional<std::string> repoName(std::string_view originURL) {
  const std::string_view trimmed =
      withoutTrailingSlashes(text::trim(originURL, text::TrimSet::whitespacesAndNewlines));
  // Cutting at the last "/" or ":" covers both forms of a remote: "host:shop.git" and
  // "host:team/shop.git" each give "shop.git". The ".git" stays, as normalised removes it.
  const std::size_t cut = trimmed.find_last_of("/:");
  const std::string_view name = cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

FolderProduct productForFolder(std::string_view folder, std::stop_token stop) {
  if (auto origin = gitAnswer(folder, {"remote", "get-url", "origin"}, stop)) {
    // A name from the remote settles the matter even when it breaks the rule: the result is then a
    // bad name, not a try with the folder. The later steps run only when git gives no usable
    // answer.
    if (auto repo = repoName(*origin)) return judged(*repo);
  }
  if (auto top = gitAnswer(folder, {"rev-parse", "--show-toplevel"}, stop)) return judged(lastComponent(*top));
  return judged(lastComponent(folder));
}

JSONValue registerArgs(std::string_view product, std::string_view group) {
  JSONObject args{{"product", std::string(product)}};
  // A solo orchestrator sends no workgroup_id at all, not an empty one.
  if (!group.empty()) args.emplace("workgroup_id", std::string(group));
  return args;
}

std::string registeredNotice(std::string_view product, std::string_view group) {
  const std::string where = group.empty() ? "solo, no workgroup" : "workgroup " + std::string(group);
  return "orchestrator channel: registered as " + std::string(product) + " (" + where +
         ") · requests from other orchestrators run here · /workgroup stop turns that off";
}

// The reason goes through line, so an error text of several lines still makes a one-line notice.
// The 30s here is fixed text, not taken from a constant.
std::string registerFailedNotice(std::string_view product, std::string_view why) {
  return "orchestrator channel: could not register " + std::string(product) + " — " + line(why) +
         "; the group goes on, tried again every 30s";
}

std::string soloRegisterFailedNotice(std::string_view product, std::string_view why) {
  return "orchestrator channel: quv-dispatch does not register " + std::string(product) +
         " without a workgroup (workgroup_id) yet — " + line(why) + "; tried again every 30s";
}

std::string badProductNotice(std::string_view name) {
  return "orchestrator channel: " + quote(name) + " is no product name (lower-case letters, digits, '-') — not registered";
}

// Returns a copy made under the lock, so the caller can go on using it while another thread sets a
// new id.
std::optional<std::string> SessionBox::id() const {
  std::lock_guard hold(lock);
  return value_;
}

bool SessionBox::set(std::optional<std::string> id) {
  std::lock_guard hold(lock);
  // Compared before the move and under the same lock, so two threads setting the same new id can't
  // both be told that it changed.
  const bool changed = id != value_;
  value_ = std::move(id);
  return changed;
}

std::map<std::string, std::string> streamHeaders(const SessionBox& box) {
  // Read once, so the test and the header use the same id even if it is replaced meanwhile.
  // Without an id neither header is sent.
  const auto id = box.id();
  if (!id) return {};
  return {{"X-Dispatch-Client-Kind", std::string(kClientKind)}, {"X-Dispatch-Session-Id", *id}};
}

// since is in seconds. After 31 seconds the inbox is looked at when the stream is down or
// something waits; with a connected stream and nothing waiting it isn't, however long ago the last
// look was.
bool looksNow(bool connected, bool waiting, double since) {
  return since >= static_cast<double>(pollEvery.count()) && (!connected || waiting);
}

std::string line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Steps by whole scalars, so characters of several bytes are copied intact. Each control
  // character gives its own space: a carriage return with a line feed becomes two.
  for (std::size_t at = 0; at < text.size();) {
    const auto scalar = text::scalarAt(text, at);
    if (scalar.scalar < 0x21 || scalar.scalar == 0x7F) {
      out += ' ';
    } else {
      out.append(text.substr(at, scalar.length));
    }
    at += scalar.length;
  }
  return out;
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  // Going byte by byte is enough, because the bytes of a multi-byte UTF-8 character never equal
  // one of these ASCII characters.
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

}  // namespace quv::orch_channel
