// SettingsCommonTail: the scrolling block under the settings window's tabs, 250 px high. Updates: the running
// version, the slot of the updater's status view and the update settings' rows; support: one full-row button
// that opens the bug-report sheet; about: the version and build details, the open-source licences (the
// embedded ThirdPartyNotices.txt) and the privacy policy link of the signed-in server, opened in the browser.
#pragma once

#include <QtWidgets/QScrollArea>

#include <functional>
#include <optional>
#include <string>

#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace quv::app {

class AppModel;
class LayeredSettings;

class SettingsCommonTail : public QScrollArea {
  Q_OBJECT
 public:
  // A strip that scrolls: the tabs' pages keep most of the window's height.
  static constexpr int tailHeight = 150;
  static constexpr int noticesHeight = 160;
  // Where the notices are compiled in.
  static const QString noticesResource;

  // `openFeedback`: the support button's action (the bug-report sheet, from the settings). `notices`: the
  // resource or file the licences group shows.
  SettingsCommonTail(AppModel& model, const ViewEnv& view, std::function<void()> openFeedback,
                     QWidget* parent = nullptr, const QString& notices = noticesResource);

  // The text of the notices at `path` read as UTF-8; the placeholder when it is missing, unreadable or not
  // UTF-8.
  static QString noticesText(const QString& path);
  // The privacy-policy address for the account now signed in (the personal one when none); nothing when the
  // build and the organisation key name none that reads.
  static std::optional<std::string> privacyAddress(AppModel& model);

  QLabel* currentVersion() const { return current_; }
  // Where the updater's status view goes; empty until there is one.
  QWidget* updateSlot() const { return updateSlot_; }
  LayeredSettings* updateRows() const { return updateRows_; }
  QAbstractButton* support() const { return support_; }
  QLabel* aboutVersion() const { return aboutVersion_; }
  // Null when the build has no commit, date or institution.
  QLabel* detail() const { return detail_; }
  QToolButton* licences() const { return licences_; }
  QPlainTextEdit* notices() const { return notices_; }
  // The link, shown with a privacy address, and the disabled "준비 중" row, shown without one.
  QPushButton* privacyLink() const { return privacyLink_; }
  QWidget* privacyPending() const { return privacyPending_; }
  const std::optional<std::string>& privacyAddress() const { return privacyAddress_; }

 private:
  QWidget* updates(const std::string& version);
  QWidget* supportSection(std::function<void()> openFeedback);
  QWidget* about(const QString& notices);
  void refreshPrivacy();

  AppModel& model_;
  const ViewEnv& view_;
  RefreshCoalescer coalescer_;
  QLabel* current_ = nullptr;
  QWidget* updateSlot_ = nullptr;
  LayeredSettings* updateRows_ = nullptr;
  QAbstractButton* support_ = nullptr;
  QLabel* aboutVersion_ = nullptr;
  QLabel* detail_ = nullptr;
  QToolButton* licences_ = nullptr;
  QPlainTextEdit* notices_ = nullptr;
  QPushButton* privacyLink_ = nullptr;
  QWidget* privacyPending_ = nullptr;
  std::optional<std::string> privacyAddress_;
};

}  // namespace quv::app
