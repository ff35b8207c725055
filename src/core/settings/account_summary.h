// AccountSummary: the label and value rows of the account details sheet for a signed-in session, and the
// text of its key-expiry row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/providers/quv_session.h"

namespace quv {

struct AccountSummary {
  struct Row {
    std::string label;
    std::string value;
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::vector<Row> rows;

  // Seven rows: name, user name, e-mail, account kind, key expiry, default model and model count. Values
  // are shown as they come; "—" stands for a missing one. `timeZone` is an IANA zone id ("Asia/Seoul").
  AccountSummary(const QuvSession& session, std::string_view serverName, const std::vector<std::string>& models,
                 WallTime now, std::string_view timeZone);

  // The expired text when `expiresAt` is not later than `now`; else the date as "yyyy-MM-dd HH:mm" in the
  // ko_KR locale and the given zone, in the renewed-before-expiry text.
  static std::string expiry(WallTime expiresAt, WallTime now, std::string_view timeZone);

  friend bool operator==(const AccountSummary&, const AccountSummary&) = default;
};

}  // namespace quv
