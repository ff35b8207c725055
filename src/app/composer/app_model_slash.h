// AppModelSlash: the slash model over the app's AppModel and its topics, with the services outside the model
// (the settings window, the updater, the app's restart and quit) given by whoever puts the app together.
#pragma once

#include <functional>

#include "app/composer/slash_model.h"

namespace quv::app {

class AppModel;

// What the slash commands reach beyond the app model. A missing service does nothing (working: false).
struct SlashServices {
  std::function<void(SettingsTab)> openSettings;
  std::function<bool()> updaterWorking;
  std::function<void()> showUpdateSheet;
  // The log of a relaunch in the updater's data folder.
  std::function<std::filesystem::path()> relaunchLog;
  std::function<void(const std::filesystem::path& log)> restart;
  std::function<void()> quit;
};

class AppModelSlash final : public SlashModel {
 public:
  AppModelSlash(AppModel& model, SlashServices services);

  std::optional<std::string> selectedID() const override;
  bool selectedIsOpen() const override;
  bool selectedRuns() const override;
  bool canCompact() const override;
  bool signedIn() const override;
  std::vector<SignInServer> signInServers() const override;
  bool remoteAllowed() const override;
  std::string remoteLine() const override;
  bool hasDispatchSession() const override;
  std::string dispatchAddress() const override;
  std::vector<std::string> modelIDs() const override;
  std::optional<std::string> savedModel() const override;
  std::optional<std::string> defaultModel() const override;
  std::vector<std::string> sessionIDs() const override;
  std::optional<std::string> notice() const override;
  bool updaterWorking() const override;
  std::filesystem::path relaunchLog() const override;

  void setNotice(std::string text) override;
  void transcriptNotice(std::string text) override;
  void clearConversation() override;
  QCoro::Task<> compactConversation(std::string directive) override;
  void recapNow() override;
  void setGoal(std::string objective) override;
  void pauseGoal() override;
  void resumeGoal() override;
  void clearGoal() override;
  void setModel(std::string id) override;
  std::string personaCommand(std::optional<std::string> argument, std::string session) override;
  void openSession(std::string id) override;
  void startSignIn(SignInServer server) override;
  void signOut() override;
  std::optional<std::string> renameDispatch(std::string name) override;
  void show(Flag flag) override;
  void hideWorkflowMenu() override;
  void showDispatch(DispatchSheet sheet) override;
  void showWorkgroup(std::optional<std::int64_t> number, std::optional<std::string> who) override;
  void showWorkflowNew(std::string name) override;
  QCoro::Task<> backCommand(WorkgroupBackCommand command, std::string args, std::string session) override;
  void workgroupLoop(std::string text, std::string session) override;
  std::string setWorkgroupAuto(bool on, std::string session) override;
  void resumeBack(std::string session) override;
  void workgroupTick(std::string session) override;
  void loopCommand(std::string text, std::string session) override;
  bool send(std::string prompt) override;
  void openSettings(SettingsTab tab) override;
  void showUpdateSheet() override;
  void restart(std::filesystem::path log) override;
  void quit() override;

 private:
  AppModel& model_;
  SlashServices services_;
};

}  // namespace quv::app
