// BusWorkgroupStore: workgroups of sessions that meet on the local bus, one small JSON file per group in the private
// folder "workgroups" of a run folder. Every change is a read-modify-write under a lock file that all processes of the
// user honour; readers take no lock and rely on group files being replaced by rename. The store keeps no state of its
// own, so any thread may use it.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/json/json_value.h"
#include "engine/localbus/bus_records.h"
#include "engine/localbus/bus_workgroup.h"

namespace quv {

class BusWorkgroupStore final {
 public:
  template <class T>
  using Result = std::expected<T, BusWorkgroupFailure>;
  using PersonaLookup = std::function<std::optional<std::string>(const BusSessionRef&)>;

  // `run` is the run folder; the store lives in its folder "workgroups". `lockWait` in seconds. Touches no file.
  BusWorkgroupStore(std::string run, std::function<WallTime()> now, double lockWait);

  const std::string& dir() const { return dir_; }

  // Runs `body` (returning a Result) while this store's lock file is held; the lock goes whatever the body gives.
  // Gives lockBusy when the lock stays taken for `lockWait` seconds or `stop` is requested meanwhile.
  template <class Body>
  auto withLock(Body&& body, std::stop_token stop = {}) -> std::invoke_result_t<Body&> {
    auto held = acquire(stop);
    if (!held) return std::unexpected(std::move(held.error()));
    auto value = body();
    release();
    return value;
  }

  std::optional<BusWorkgroupFileContent> read(std::string_view id) const;
  // Every valid group, by creation stamp and then by id.
  std::vector<BusWorkgroupFileContent> list() const;
  std::vector<BusWorkgroupFileContent> groupsOf(const BusSessionRef& session) const;
  static BusWorkgroupView view(const BusWorkgroupFileContent& group, const BusSessionRef& caller,
                               const PersonaLookup& personaOf = {});
  std::vector<BusWorkgroupView> views(const BusSessionRef& caller, const PersonaLookup& personaOf = {}) const;

  Result<BusWorkgroupView> create(const BusWorkgroupMemberInput& caller, std::vector<BusWorkgroupMemberInput> others,
                                  std::stop_token stop = {});
  Result<BusWorkgroupView> add(std::string_view id, const BusSessionRef& caller,
                               std::vector<BusWorkgroupMemberInput> others, std::stop_token stop = {});
  // {"alias","removed":true,"workgroup_id"}
  Result<JSONValue> remove(std::string_view id, const BusSessionRef& caller, std::string_view alias,
                           std::stop_token stop = {});
  // {"left":true,"workgroup_id"}
  Result<JSONValue> leave(std::string_view id, const BusSessionRef& caller, std::stop_token stop = {});
  // Moves `from`'s memberships to `to` (dropping `from` where `to` is a member already); the number of groups
  // changed. The same session on both sides changes nothing.
  Result<int> rotate(const BusSessionRef& from, const BusSessionRef& to, std::stop_token stop = {});

  static bool isUUID(std::string_view text);
  static bool isAlias(std::string_view text);  // "wg-" and 8 lower-case hex digits
  // The group a file holds when it decodes, carries "v" 1 and names `id`.
  static std::optional<BusWorkgroupFileContent> parse(std::string_view bytes, std::string_view id);

 private:
  // Holds the folder's advisory lock (so stores of this program never race each other while breaking a stale lock
  // file) and then the lock file that every other writer of the folder honours.
  std::expected<files::UniqueFd, BusWorkgroupFailure> acquire(std::stop_token stop);
  void release();
  std::expected<void, BusWorkgroupFailure> save(const BusWorkgroupFileContent& group);
  Result<BusWorkgroupFileContent> mine(std::string_view id, const BusSessionRef& caller) const;
  static std::string newAlias(const std::vector<BusWorkgroupFileMember>& taken);
  std::string lockPath() const;

  const std::string dir_;
  const std::function<WallTime()> now_;
  const double lockWait_;
};

}  // namespace quv
