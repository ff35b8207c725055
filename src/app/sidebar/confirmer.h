// Asks the user to confirm a destructive step: a title, a message, the destructive answer and the cancel answer
// (which Escape gives). The app asks with a dialog; tests script the answer.
#pragma once

#include <string>

class QWidget;

namespace quv::app {

struct Confirmation {
  std::string title;
  std::string message;
  std::string confirm;  // destructive
  std::string cancel;
};

class Confirmer {
 public:
  virtual ~Confirmer() = default;
  // True when the user chose `confirm`.
  virtual bool confirm(QWidget* parent, const Confirmation& question) = 0;
};

// A window-modal message box with the warning icon; neither answer is the default button.
class DialogConfirmer final : public Confirmer {
 public:
  bool confirm(QWidget* parent, const Confirmation& question) override;
};

}  // namespace quv::app
