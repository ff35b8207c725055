// The paired-device topic of the app model: the link to the local remote host of the command-line tool, the
// open sessions it carries (registered, updated and unregistered as they change, each with its history), the
// notices and screen lines mirrored to the device, and what the device sends back (typed text, a safe subset
// of slash commands, approval answers, interrupts). The first input from a device turns on the process-wide
// remote guard. The link calls back on its own thread: its handlers post to the main thread, one task per
// command, in order; the history it reads runs on its thread over the session store alone.
#pragma once

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/model_topics.h"
#include "app/model/runtime/published.h"
#include "app/model/sessions/state/sessions_runs.h"
#include "core/remote/remote_input.h"
#include "core/remote/remote_link.h"
#include "core/remote/remote_session_info.h"

namespace quv::app {

class AppModel;

enum class RemoteField { remoteState };

class RemoteModel final : public QObject, public RemoteTopic {
  Q_OBJECT
 public:
  // `link` is handed to the link made by create (tests fire its retries by hand).
  explicit RemoteModel(AppModel& model, RemoteLink::Options link = {});
  ~RemoteModel() override;

  void create(const std::filesystem::path& dir) override;
  void startRemote() override;
  // Decides again whether policy and settings let the link run, and switches it.
  void remoteSettingsChanged() override;
  void remoteNotice(const std::string& text) override;
  // Brings the link's sessions in line with the open ones: unregisters first, then updates and registers.
  void remoteSync() override;
  bool remoteOn() const override { return on_; }
  void remoteDelta(const std::string& session, const std::string& kind, const std::string& text) override;
  void remoteToolOutput(const std::string& session, const std::string& toolUseID, const std::string& text) override;
  void closeRemote() override;
  void remoteRestart(const std::string& session) override;
  void remoteScreenLine(const std::string& session, const std::string& kind, const std::string& text) override;
  QCoro::Task<bool> approveDeviceShell(const std::string& session, const std::string& command) override;
  void remotePerform(const SlashAction& action, const SlashInput& input, const std::string& sid) override;
  void remoteApproval(const std::string& session, const std::optional<ToolApprovalRequest>& request) override;
  void remoteAnswered(const std::string& session, const ApprovalDecision& decision) override;
  std::optional<ToolApprovalRequest> deviceShellApproval(const std::string& session) const override;
  bool answerDeviceShell(const std::string& session, const ApprovalDecision& decision) override;

  // One command of the device, on the main thread: "prompt.submit", "approval.answer" or "session.interrupt".
  void remoteCommand(const std::string& type, const std::string& sid, const JSONValue& body);
  // Text typed on the device for the session.
  void remoteInput(const std::string& sid, const std::string& text);
  // A device drove the app: the remote guard goes on, and the first time the PC is told and the language
  // servers close.
  void markRemote();

  Publisher publisher;
  // The link's last reported state.
  Published<RemoteLinkState> remoteState{publisher, RemoteField::remoteState, RemoteLinkState{RemoteLinkState::Off{}}};
  // What was last registered with the link for each session.
  const StringMap<RemoteSessionInfo>& remoteInfos() const { return infos_; }
  RemoteLink* link() const { return link_.get(); }

 private:
  struct Offered {
    std::string id;
    ToolApprovalRequest request;
    std::vector<RemoteInput::Answer> options;
  };
  struct Answered {
    std::string answer;
    std::string by;
  };
  struct ShellWait;
  class ShellAwait;

  void stateChanged(const RemoteLinkState& state);
  RemoteLink::History history(const std::string& sid) const;
  RemoteSessionInfo info(const SessionMeta& meta) const;
  void notice(const std::string& sid, std::string_view text, std::string_view kind = "notice");
  void answerCommand(const std::string& sid, const JSONValue& body);
  void interrupt(const std::string& sid);
  // The device's shell line of the session ends: approved, or dropped with the not-run line.
  void endShell(const std::string& sid, bool approved);
  // Drops the waiting shell lines whose session now runs or closed.
  void dropStaleShells();
  // The session runs or a compaction goes on.
  bool busy(const std::string& sid) const;
  std::string newApprovalID() const;

  AppModel& model_;
  RemoteLink::Options linkOptions_;
  std::shared_ptr<RemoteLink> link_;
  bool on_ = false;
  bool observing_ = false;  // the process's transcript-append listener is ours
  StringMap<RemoteSessionInfo> infos_;
  StringMap<Offered> approvals_;
  StringMap<Answered> answers_;
  StringMap<std::shared_ptr<ShellWait>> shells_;
};

}  // namespace quv::app
