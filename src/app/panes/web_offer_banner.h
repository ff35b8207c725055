// WebOfferBanner: above the chat's bottom area while the model's pending page offer belongs to the shown
// session: "웹 페이지를 만들었습니다" (an HTML file) or "로컬 서버가 떴습니다" (a local server), the offer's
// label and the question, with "아니요" (drops the offer) and "열기" (Ctrl+Shift+O: opens it in the session's
// browser page and shows the pane). It follows the model by itself and takes no room while there is no offer.
#pragma once

#include <QtGui/QShortcut>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <optional>
#include <string>

#include "app/platform/view_env.h"
#include "core/status/web_preview.h"

namespace quv::app {

class AppModel;

class WebOfferBanner final : public QWidget {
  Q_OBJECT
 public:
  WebOfferBanner(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // "<kind>: <label> — 브라우저 칸에서 열까요?".
  static std::string text(const WebOffer& offer);

  QLabel* label() const { return label_; }
  QPushButton* noButton() const { return no_; }
  QPushButton* openButton() const { return open_; }
  QShortcut* openShortcut() const { return shortcut_; }

  // Reads the model now (also done once per event-loop turn after it changed).
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppModel& model_;
  const ViewEnv& view_;
  QLabel* globe_;
  QLabel* label_;
  QPushButton* no_;
  QPushButton* open_;
  QShortcut* shortcut_;
};

}  // namespace quv::app
