// SignInSheet: the window-modal sheet that follows one device sign-in, started elsewhere, through the account
// topic's published state: connecting, the user code to confirm in a browser, or the failure with a retry.
// It is drawn again on every change of that state. Escape, the cancel or close button and closing the window
// all end in reject(), which cancels a sign-in still under way (once); a sheet closed because the sign-in
// already ended cancels nothing.
#pragma once

#include <QtWidgets/QDialog>

#include <functional>

#include "app/platform/view_env.h"

class QPushButton;
class QVBoxLayout;

namespace quv::app {

class AccountModels;
class AppModel;
class Opener;

class SignInSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 380;

  // What the buttons call; each empty one is the account topic's own operation.
  struct Ops {
    std::function<void()> cancel;
    std::function<void()> retry;
  };

  SignInSheet(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr, Ops ops = {});

  // The state's content as last drawn.
  QWidget* content() const { return content_; }

  void reject() override;

 private:
  void redraw();
  void openBrowser();
  void copyCode();
  void copyAddress();

  AccountModels& account_;
  const ViewEnv& view_;
  Opener* opener_;
  Ops ops_;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
};

}  // namespace quv::app
