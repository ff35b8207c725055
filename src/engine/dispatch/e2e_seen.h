// The replay cache: every envelope this device opened in the last 30 days, under the message id it first came with,
// kept in the secret store. The same envelope under another id is refused, and so is a send time too old for the cache
// to tell.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/account/secret_store.h"
#include "engine/base/clock.h"
#include "engine/dispatch/e2e.h"

namespace quv {

class DispatchE2ESeen {
 public:
  static constexpr std::string_view secretName = "dispatch-e2e-seen";
  static constexpr double maxAge = 2'592'000;  // seconds: 30 days
  static constexpr double skew = 600;          // seconds: 10 minutes

  // Nothing is read until the first check that needs the record.
  explicit DispatchE2ESeen(std::shared_ptr<SecretStore> store, std::shared_ptr<Clock> clock = Clock::systemShared())
      : store_(std::move(store)), clock_(std::move(clock)) {}

  // Records the envelope (sender and "ct_sha256" text as carried) under message `id` and gives the warning when the
  // service's time `createdAt` is more than 10 minutes from `sentAt`. Refuses an unreadable or too old send time, and
  // the same envelope recorded under another id. Store errors are dropped.
  DispatchE2EResult<std::optional<std::string>> check(std::string_view sender, std::string_view ctSHA256,
                                                      std::string_view id, std::string_view sentAt,
                                                      std::string_view createdAt);

 private:
  struct Entry {
    std::string id;
    double sent = 0;  // seconds since 1970
  };
  using Table = std::map<std::string, Entry, std::less<>>;
  Table& loaded();
  // Drops the entries older than the cache keeps at `now`; how many.
  std::size_t dropExpired(Table& table, double now);
  void save(const Table& table);

  const std::shared_ptr<SecretStore> store_;
  const std::shared_ptr<Clock> clock_;
  // Held across the store's read and write, so that the look-up, the recording and the write of one check are one step
  // to every other check.
  std::mutex lock;
  std::optional<Table> known_;
  // The earliest send time in the table (none when it is empty): entries expire only once it is too old.
  std::optional<double> oldest_;
};

}  // namespace quv
