// What the slash executor reads of the app and what it calls: the seam between the executor's rules and the
// app model with the services beside it (the settings window, the updater, the quit path), so the rules run
// in tests over a recording model. AppModelSlash is the app's.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/model/model_topics.h"
#include "core/composer/slash_commands.h"
#include "core/settings/settings_tab.h"
#include "engine/account/sign_in_server.h"

namespace quv::app {

class SlashModel {
 public:
  virtual ~SlashModel() = default;

  // The selected session; whether it is open in a tab; whether it runs (has a live run).
  virtual std::optional<std::string> selectedID() const = 0;
  virtual bool selectedIsOpen() const = 0;
  virtual bool selectedRuns() const = 0;
  virtual bool canCompact() const = 0;
  virtual bool signedIn() const = 0;
  // The sign-in servers of this build, adjusted by the organisation key file.
  virtual std::vector<SignInServer> signInServers() const = 0;
  // The organisation key file allows remote control; the remote link's status line.
  virtual bool remoteAllowed() const = 0;
  virtual std::string remoteLine() const = 0;
  virtual bool hasDispatchSession() const = 0;
  // The dispatch session's address as the dispatch texts word it.
  virtual std::string dispatchAddress() const = 0;
  // The offered model ids in their order, the selected session's saved model and the app's default one.
  virtual std::vector<std::string> modelIDs() const = 0;
  virtual std::optional<std::string> savedModel() const = 0;
  virtual std::optional<std::string> defaultModel() const = 0;
  // The listed sessions' ids in list order.
  virtual std::vector<std::string> sessionIDs() const = 0;
  virtual std::optional<std::string> notice() const = 0;
  // The updater is looking for, downloading or installing an update; the log of a relaunch in the updater's
  // data folder.
  virtual bool updaterWorking() const = 0;
  virtual std::filesystem::path relaunchLog() const = 0;

  virtual void setNotice(std::string text) = 0;
  // A notice row in the selected transcript, mirrored to a paired device.
  virtual void transcriptNotice(std::string text) = 0;

  virtual void clearConversation() = 0;
  virtual QCoro::Task<> compactConversation(std::string directive) = 0;
  virtual void recapNow() = 0;
  virtual void setGoal(std::string objective) = 0;
  virtual void pauseGoal() = 0;
  virtual void resumeGoal() = 0;
  virtual void clearGoal() = 0;
  virtual void setModel(std::string id) = 0;
  // The persona command's answer (the empty text when it has nothing to say).
  virtual std::string personaCommand(std::optional<std::string> argument, std::string session) = 0;
  virtual void openSession(std::string id) = 0;
  virtual void startSignIn(SignInServer server) = 0;
  virtual void signOut() = 0;
  // A refusal, or nothing when the dispatch session was renamed.
  virtual std::optional<std::string> renameDispatch(std::string name) = 0;

  // The sheets' flags.
  enum class Flag { context, status, goal, workflowMenu };
  virtual void show(Flag flag) = 0;
  // The workflow menu sheet closes itself when the user picks an item.
  virtual void hideWorkflowMenu() = 0;
  virtual void showDispatch(DispatchSheet sheet) = 0;
  virtual void showWorkgroup(std::optional<std::int64_t> number, std::optional<std::string> who) = 0;
  virtual void showWorkflowNew(std::string name) = 0;

  // Workgroups and loops.
  virtual QCoro::Task<> backCommand(WorkgroupBackCommand command, std::string args, std::string session) = 0;
  virtual void workgroupLoop(std::string text, std::string session) = 0;
  // Switches automatic workgroup handling; gives the notice to show.
  virtual std::string setWorkgroupAuto(bool on, std::string session) = 0;
  virtual void resumeBack(std::string session) = 0;
  virtual void workgroupTick(std::string session) = 0;
  virtual void loopCommand(std::string text, std::string session) = 0;
  // A message to the selected session; false when refused.
  virtual bool send(std::string prompt) = 0;

  // Beyond the model: the settings window on a page, the update sheet, the app's restart with its log, the
  // app's quit.
  virtual void openSettings(SettingsTab tab) = 0;
  virtual void showUpdateSheet() = 0;
  virtual void restart(std::filesystem::path log) = 0;
  virtual void quit() = 0;
};

}  // namespace quv::app
