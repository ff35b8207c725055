// UpdateDecision: what a finished check means (a newer version is available, or the app is up to date) and
// what a click on the new-version notice opens (the update sheet, or the release's download folder).
#pragma once

#include <optional>
#include <string>

#include "core/update/app_version.h"

namespace quv {

struct UpdateDecision {
  UpdateDecision() = delete;

  struct Outcome {
    enum class Kind { available, upToDate };
    Kind kind = Kind::upToDate;
    std::string text;  // the latest version's text form

    static Outcome available(std::string text) { return {Kind::available, std::move(text)}; }
    static Outcome upToDate(std::string text) { return {Kind::upToDate, std::move(text)}; }
    // An up-to-date outcome withdraws a shown new-version notice.
    bool clearsNotice() const { return kind == Kind::upToDate; }
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  enum class NoticeClick { showSheet, openFolder };

  static Outcome outcome(const AppVersion& current, const AppVersion& latest);
  // The download folder only for a build that is not a development build (a release build, or one without a
  // version), when a latest version and its folder address are known; the sheet otherwise.
  static NoticeClick noticeClick(std::optional<bool> currentIsDev, bool hasLatest, bool hasFolderURL);
};

}  // namespace quv
