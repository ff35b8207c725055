#include "core/settings/account_summary.h"

#include <unicode/udat.h>

#include <memory>

#include "core/settings/account_card_rows.h"
#include "core/settings/quv_strings.h"
#include "engine/base/text.h"

namespace quv {

namespace {

// The date in the ko_KR locale and the given zone; nothing when ICU cannot format it.
std::optional<std::string> koreanDate(WallTime date, std::string_view timeZone) {
  const std::u16string zone = text::toUTF16(timeZone);
  const std::u16string pattern = u"yyyy-MM-dd HH:mm";
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
      udat_open(UDAT_PATTERN, UDAT_PATTERN, "ko_KR", zone.data(), int32_t(zone.size()), pattern.data(),
                int32_t(pattern.size()), &status),
      &udat_close);
  if (U_FAILURE(status) || !format) return std::nullopt;
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
  UChar out[64];
  const int32_t length = udat_format(format.get(), UDate(millis), out, 64, nullptr, &status);
  if (U_FAILURE(status) || length < 0 || length > 64) return std::nullopt;
  return text::fromUTF16(std::u16string_view(out, std::size_t(length)));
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
