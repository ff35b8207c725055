// The records of the workgroups kept on the local bus: a group file and its members, a session to be put into a group,
// a group as one of its members sees it, and the failures of the workgroup store.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/localbus/bus_records.h"

namespace quv {

namespace bus_workgroup_limits {
inline constexpr std::size_t groupMax = 16;  // most members after an add
inline constexpr std::size_t othersMax = groupMax - 1;
inline constexpr std::chrono::seconds lockStale{10};
inline constexpr double lockWait = 12;  // seconds
}  // namespace bus_workgroup_limits

struct BusWorkgroupFileMember {
  std::string alias;
  std::string clientKind;
  std::string sessionId;
  std::string deviceId;
  BusSessionRef ref() const { return {clientKind, sessionId}; }
  friend bool operator==(const BusWorkgroupFileMember&, const BusWorkgroupFileMember&) = default;
};

struct BusWorkgroupFileContent {
  std::int64_t v = 1;
  std::string workgroupId;
  std::string createdAt;
  std::vector<BusWorkgroupFileMember> members;  // in joining order

  // {"created_at","members":[{"alias","client_kind","device_id","session_id"}],"v","workgroup_id"}
  JSONValue json() const;
  friend bool operator==(const BusWorkgroupFileContent&, const BusWorkgroupFileContent&) = default;
};

struct BusWorkgroupMemberInput {
  std::string clientKind;
  std::string sessionId;
  std::string deviceId;
  BusSessionRef ref() const { return {clientKind, sessionId}; }
  friend bool operator==(const BusWorkgroupMemberInput&, const BusWorkgroupMemberInput&) = default;
};

struct BusWorkgroupViewMember {
  std::string alias;
  std::string clientKind;
  std::string sessionId;
  std::string deviceId;
  bool selfMember = false;
  std::optional<std::string> persona;
  friend bool operator==(const BusWorkgroupViewMember&, const BusWorkgroupViewMember&) = default;
};

struct BusWorkgroupView {
  std::string workgroupId;
  std::string myAlias;  // empty when the caller holds none
  std::vector<BusWorkgroupViewMember> members;

  // {"workgroup_id","my_alias","members":[{"alias","client_kind","session_id","device_id","self"[,"persona"]}]}
  JSONValue json() const;
  friend bool operator==(const BusWorkgroupView&, const BusWorkgroupView&) = default;
};

// The store's own failures: a snake_case code and a message.
struct BusWorkgroupError {
  enum class Kind { notGroupMember, groupFull, notFound, invalidRequest, lockBusy };
  Kind kind = Kind::invalidRequest;
  std::string message;

  static BusWorkgroupError notGroupMember();
  static BusWorkgroupError groupFull();
  static BusWorkgroupError noSuchGroup();
  static BusWorkgroupError noSuchAlias();
  static BusWorkgroupError badMemberCount();
  static BusWorkgroupError badAlias();
  static BusWorkgroupError lockBusy();

  std::string_view code() const;
  friend bool operator==(const BusWorkgroupError&, const BusWorkgroupError&) = default;
};

// What a store operation fails with: its own error, or a folder, lock or group file that could not be used.
using BusWorkgroupFailure = std::variant<BusWorkgroupError, LocalBusError>;

// The failure as text, for logs and test messages: "lock_busy: workgroup lock is busy", "io(...)".
std::string describe(const BusWorkgroupFailure& failure);

}  // namespace quv
