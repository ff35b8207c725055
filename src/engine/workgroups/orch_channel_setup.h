// The orchestrator channel ("dispatch-orch") as an orchestrator session sets it up: its server setting added
// beside the signed-in dispatch server, its tools shown only to the registered orchestrator, the product name
// a folder registers under, the registration's arguments and notices, the box holding the registered session
// with the push stream's headers, when the inbox is looked at, and the text helpers of its notices.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/tool.h"
#include "engine/json/json_value.h"
#include "engine/mcp/mcp_server_config.h"
#include "engine/mcp/orch_channel.h"
#include "engine/workgroups/model/workgroup.h"

namespace quv::orch_channel {

inline constexpr std::array<std::string_view, 3> allowedTools = {"orch_send", "orch_list", "orch_status"};
inline constexpr std::chrono::seconds pollEvery{30};
inline constexpr std::chrono::seconds retryEvery{2};
inline constexpr std::chrono::seconds callTimeout{15};
inline constexpr std::chrono::seconds unregisterWithin{3};
// The chain limit of workgroup requests holds for the channel's items too.
inline constexpr std::int64_t hopMax = Workgroup::hopMax;

// The list with the channel's setting appended after the first signed-in dispatch server, unless a channel
// is already there or that server's address does not end in "/mcp".
std::vector<MCPServerConfig> attach(const std::vector<MCPServerConfig>& servers);
// The dispatch address without trailing "/" and with "/orch" appended, when it ends in "/mcp".
std::optional<std::string> url(std::string_view dispatchURL);
bool isChannelTool(std::string_view modelToolName);
// The tools without the channel's, unless the session is its product's registered orchestrator.
std::vector<std::shared_ptr<Tool>> visible(const std::vector<std::shared_ptr<Tool>>& tools, bool registered);
std::set<std::string> allowedToolNames();

// 2 to 41 bytes of lower-case ASCII letters, digits and "-", starting with a letter.
bool validProduct(std::string_view name);
std::optional<std::string> productFromRepo(std::string_view repo);
std::optional<std::string> repoName(std::string_view originURL);
struct FolderProduct {
  std::optional<std::string> product;
  std::string bad;  // the candidate that broke the rule; empty when a product was found
  friend bool operator==(const FolderProduct&, const FolderProduct&) = default;
};
// From the folder's "origin" remote, else its repository's top folder, else the folder itself.
FolderProduct productForFolder(std::string_view folder, std::stop_token stop = {});

JSONValue registerArgs(std::string_view product, std::string_view group);
std::string registeredNotice(std::string_view product, std::string_view group);
std::string registerFailedNotice(std::string_view product, std::string_view why);
std::string soloRegisterFailedNotice(std::string_view product, std::string_view why);
std::string badProductNotice(std::string_view name);

// The session under which the channel is registered; shared with the push stream's header source.
class SessionBox {
 public:
  std::optional<std::string> id() const;
  // True when the id changed.
  bool set(std::optional<std::string> id);

 private:
  mutable std::mutex lock;
  std::optional<std::string> value_;
};
std::map<std::string, std::string> streamHeaders(const SessionBox& box);
bool looksNow(bool connected, bool waiting, double since);

// Every scalar below U+0021 and U+007F as a space.
std::string line(std::string_view text);
// In double quotes, with tab, line feed, carriage return, '"' and '\' escaped by a backslash.
std::string quote(std::string_view text);

}  // namespace quv::orch_channel
