// NewSession: the one way the shell starts a session: the user picks the folder to work in, trusts its
// project (the git root above it, else the folder) when it is not trusted yet, and the model creates and
// opens the session for the picked folder. Cancelling anywhere changes nothing. The questions go through a
// Prompter, so tests can answer them.
#pragma once

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quv::app {

class AppModel;

class Prompter {
 public:
  virtual ~Prompter() = default;
  // The folder picked; nothing when cancelled.
  virtual std::optional<std::filesystem::path> chooseFolder() = 0;
  // Asks whether the project may be trusted, with the prompt's informative text; true for "trust and open".
  virtual bool confirmTrust(const std::string& informative) = 0;
};

// The trust question with the prompt's informative text: "신뢰하고 열기" the default, "취소" on Escape.
std::unique_ptr<QMessageBox> trustQuestion(QWidget* parent, const std::string& informative);

// The desktop's dialogs: a folder chooser and a message box, both modal over `parent`.
class DialogPrompter final : public Prompter {
 public:
  explicit DialogPrompter(QWidget* parent) : parent_(parent) {}
  std::optional<std::filesystem::path> chooseFolder() override;
  bool confirmTrust(const std::string& informative) override;

 private:
  QWidget* parent_;
};

struct NewSession {
  static void pick(AppModel& model, Prompter& prompter);
};

}  // namespace quv::app
