#include "core/settings/account_summary.h"

#include "core/settings/account_card_rows.h"
#include "core/settings/quv_strings.h"
#include "engine/base/date_format.h"

namespace quv {

namespace {

// The date in the ko_KR locale and the given zone; nothing when ICU cannot format it.
std::optional<std::string> koreanDate(WallTime date, std::string_view timeZone) {
  return text::formatDate(date, u"yyyy-MM-dd HH:mm", "ko_KR", timeZone);
}

std::string orNone(const std::optional<std::string>& value) {
  return value ? *value : std::string(AccountCardRows::none);
}

}  // namespace

std::string AccountSummary::expiry(WallTime expiresAt, WallTime now, std::string_view timeZone) {
  if (expiresAt <= now) return QuvStrings::t("desktop.mac.account.expired");
  const auto date = koreanDate(expiresAt, timeZone);
  return QuvStrings::t("desktop.mac.account.keyExpiresValue", {{"time", date.value_or(std::string(AccountCardRows::none))}});
}

AccountSummary::AccountSummary(const QuvSession& session, std::string_view serverName,
                               const std::vector<std::string>& models, WallTime now, std::string_view timeZone) {
  const auto& profile = session.profile;
  const auto user = profile ? profile->username : session.user;
  const std::string count = models.empty()
                                ? QuvStrings::t("desktop.mac.account.none")
                                : QuvStrings::t("desktop.account.modelCountValue", {{"n", std::to_string(models.size())}});
  rows = {
      {QuvStrings::t("desktop.account.name"), orNone(profile ? profile->displayName : std::nullopt)},
      {QuvStrings::t("desktop.account.username"), orNone(user)},
      {QuvStrings::t("desktop.account.email"), orNone(profile ? profile->email : std::nullopt)},
      {QuvStrings::t("desktop.account.kind"),
       QuvStrings::t("desktop.mac.account.kindValue", {{"server", std::string(serverName)}})},
      {QuvStrings::t("desktop.account.keyExpires"), expiry(session.expiresAt, now, timeZone)},
      {QuvStrings::t("desktop.account.defaultModel"), orNone(session.defaultModel)},
      {QuvStrings::t("desktop.account.modelCountLabel"), count},
  };
}

}  // namespace quv
