// What the hooks and agents pages share: a read-only page that reads its content afresh when it is shown,
// when another session is selected and when the user asks ("다시 읽기"), and never otherwise; between reads
// it shows the last result. Its content is a column the page fills again on each read.
#pragma once

#include <QtWidgets/QWidget>

#include <optional>
#include <string>

#include "app/model/app_model.h"
#include "app/platform/view_env.h"

class QPushButton;
class QShowEvent;
class QVBoxLayout;

namespace quv::app {

class ReloadingPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::string_view reloadLabel = "다시 읽기";

  // Reads the page's content again.
  void reload();
  // How many reads the page made.
  int reads() const { return reads_; }
  QPushButton* reloadButton() const { return reloadButton_; }

 protected:
  ReloadingPage(AppModel& model, const ViewEnv& view, QWidget* parent);
  // Fills `column`, emptied just before.
  virtual void fill(QVBoxLayout* column) = 0;
  // The page's button row under the content; the reload button at its end comes with it.
  QWidget* buttonRow(const std::vector<QWidget*>& leading);
  // The selected session's folder with the home folder as "~"; nothing without a selected session.
  std::optional<std::string> shownFolder() const;
  void showEvent(QShowEvent* event) override;

  AppModel& model_;
  const ViewEnv& view_;

 private:
  QWidget* content_ = nullptr;
  QVBoxLayout* column_;
  QPushButton* reloadButton_ = nullptr;
  int reads_ = 0;
};

}  // namespace quv::app
