// AboutBox: the "quv 정보" window of the application menu. It shows what the settings window shows of this
// build (the version with its build number and the detail line: commit, date, institution) and the about
// section's links: the open-source licences, unfolded in place, and the privacy policy, opened in the browser
// (or "준비 중" while the build names no address).
#pragma once

#include <QtWidgets/QDialog>

#include <functional>
#include <optional>
#include <string>

#include "core/status/status_report.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace quv::app {

class AppModel;
struct ViewEnv;

class AboutBox final : public QDialog {
  Q_OBJECT
 public:
  struct Content {
    StatusReport::BundleLines lines;
    std::optional<std::string> privacy;  // the privacy-policy address; nothing: not yet
  };
  // What the box shows for the app now: its build's lines and the signed-in account's privacy address.
  static Content content(AppModel& model);

  // `open` opens an address in the user's browser; `notices` is the licences file.
  AboutBox(Content content, const ViewEnv& view, std::function<void(const std::string&)> open,
           QWidget* parent = nullptr, const QString& notices = {});

  QLabel* version() const { return version_; }
  QLabel* detail() const { return detail_; }
  QToolButton* licences() const { return licences_; }
  QPlainTextEdit* notices() const { return notices_; }
  QPushButton* privacy() const { return privacy_; }
  QLabel* privacyPending() const { return pending_; }

 private:
  QLabel* version_;
  QLabel* detail_ = nullptr;
  QToolButton* licences_;
  QPlainTextEdit* notices_;
  QPushButton* privacy_ = nullptr;
  QLabel* pending_ = nullptr;
};

}  // namespace quv::app
