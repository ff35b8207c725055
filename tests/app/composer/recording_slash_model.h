// A slash model for the tests: state the test sets, and every call recorded as one line ("notice …",
// "setModel …") into a list the test shares with its composer model, so both sides' calls come in one order.
// The compaction and the background-member command wait for the gate when the test holds it.
#pragma once

#include <coroutine>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "app/composer/slash_model.h"
#include "core/remote/remote_status_text.h"

namespace quv::test {

// What the waiting calls wait on: each waits until the test opens the gate.
class Gate {
 public:
  // Marks the gate open before resuming, so a coroutine that waits on it again runs straight
  // through. The list is moved out first, because a resumed coroutine could otherwise change it
  // during the loop. Waiters resume inside this call, in the order they came, each running to its
  // next suspension or its end before the next one starts. The gate does not close again, and a
  // second open() finds no one to resume.
  void open() {
    opened_ = true;
    for (auto waiting = std::exchange(waiting_, {}); auto handle : waiting) handle.resume();
  }
  // Lets a coroutine write co_await on the gate itself. The awaiter keeps a reference, so the gate
  // must outlive whoever waits on it.
  auto operator co_await() {
    struct Awaiter {
      Gate& gate;
      bool await_ready() const { return gate.opened_; }
      // Returning void leaves the coroutine suspended and hands control back to its caller; the
      // stored handle is the way to wake it.
      void await_suspend(std::coroutine_handle<> handle) { gate.waiting_.push_back(handle); }
      void await_resume() const {}
    };
    return Awaiter{*this};
  }

 private:
  bool opened_ = false;
  // Handles do not own their coroutines: a gate destroyed while some still wait neither resumes
  // nor destroys them.
  std::vector<std::coroutine_handle<>> waiting_;
};

// The queries return the public fields as the test left them, while the operations append a line
// to the shared list. A few operations also change a field, so a later query sees their effect.
class RecordingSlashModel final : public app::SlashModel {
 public:
  explicit RecordingSlashModel(std::vector<std::string>& calls) : calls(calls) {}

  // A reference to the caller's list, which must outlive this model. Sharing it puts the calls of
  // both models into one sequence.
  std::vector<std::string>& calls;
  // The defaults describe a ready state: session s1 selected, open and idle, an account signed in
  // and sends accepted. A test changes just what its case is about.
  std::optional<std::string> selected = "s1";
  bool open = true;
  bool runs = false;
  bool compactable = true;
  bool account = true;
  std::vector<SignInServer> servers;
  bool remoteAllows = true;
  RemoteLinkState remoteState;
  bool dispatch = true;
  std::string address = "이름 agent · 작업 공간 home";
  std::vector<std::string> models = {"alpha", "beta"};
  std::optional<std::string> saved;
  std::optional<std::string> defaultID;
  std::vector<std::string> sessions = {"s1"};
  std::optional<std::string> shownNotice;
  bool updating = false;
  std::string personaReply;
  std::optional<std::string> renameRefusal;
  bool sendAccepted = true;
  std::optional<std::string> sendRefusal;  // the notice a refused send sets
  // While set, the compaction and the background-member command wait for it.
  Gate* gate = nullptr;

  std::optional<std::string> selectedID() const override { return selected; }
  bool selectedIsOpen() const override { return open; }
  bool selectedRuns() const override { return runs; }
  bool canCompact() const override { return compactable; }
  bool signedIn() const override { return account; }
  std::vector<SignInServer> signInServers() const override { return servers; }
  bool remoteAllowed() const override { return remoteAllows; }
  // Formatted by the real status text from remoteState, so a test sets the state and not the
  // wording.
  std::string remoteLine() const override { return RemoteStatusText::line(remoteState); }
  bool hasDispatchSession() const override { return dispatch; }
  std::string dispatchAddress() const override { return address; }
  std::vector<std::string> modelIDs() const override { return models; }
  std::optional<std::string> savedModel() const override { return saved; }
  std::optional<std::string> defaultModel() const override { return defaultID; }
  std::vector<std::string> sessionIDs() const override { return sessions; }
  std::optional<std::string> notice() const override { return shownNotice; }
  bool updaterWorking() const override { return updating; }
  std::filesystem::path relaunchLog() const override { return "/data/update-relaunch.log"; }

  // Keeps the text as well as recording it, so notice() returns it afterwards.
  void setNotice(std::string text) override {
    shownNotice = text;
    calls.push_back("notice " + text);
  }
  void transcriptNotice(std::string text) override { calls.push_back("row " + text); }
  void clearConversation() override { calls.push_back("clear"); }
  // The directive is taken by value and therefore lives in the coroutine's frame across the wait.
  QCoro::Task<> compactConversation(std::string directive) override {
    calls.push_back("compact " + directive);
    // The pointer is read here, so the test must set the gate before the call. Without one,
    // "compact …" and "compacted" are recorded back to back; with a closed one, "compacted"
    // appears once it opens.
    if (gate != nullptr) co_await *gate;
    calls.push_back("compacted");
  }
  void recapNow() override { calls.push_back("recap"); }
  void setGoal(std::string objective) override { calls.push_back("setGoal " + objective); }
  void pauseGoal() override { calls.push_back("pauseGoal"); }
  void resumeGoal() override { calls.push_back("resumeGoal"); }
  void clearGoal() override { calls.push_back("clearGoal"); }
  void setModel(std::string id) override { calls.push_back("setModel " + id); }
  std::string personaCommand(std::optional<std::string> argument, std::string session) override {
    // A missing argument is written as "-": for session s1 the line is "persona - s1". An empty
    // argument leaves two spaces instead, so the two cases stay distinct.
    calls.push_back("persona " + argument.value_or("-") + " " + session);
    return personaReply;
  }
  void openSession(std::string id) override { calls.push_back("open " + id); }
  void startSignIn(SignInServer server) override { calls.push_back("signIn " + server.id); }
  void signOut() override { calls.push_back("signOut"); }
  // No value means the name was accepted. The address changes in that case alone, and it is
  // replaced whole: "desk" gives "이름 desk", without the workspace part. The call is recorded
  // either way.
  std::optional<std::string> renameDispatch(std::string name) override {
    calls.push_back("rename " + name);
    if (!renameRefusal) address = "이름 " + name;
    return renameRefusal;
  }
  void show(Flag flag) override {
    // Indexed by the flag's value, so the names must keep the order of Flag's enumerators; the
    // table in showDispatch depends on DispatchSheet in the same way.
    static constexpr const char* names[] = {"context", "status", "goal", "workflowMenu"};
    calls.push_back(std::string("show ") + names[static_cast<int>(flag)]);
  }
  void hideWorkflowMenu() override { calls.push_back("hideWorkflowMenu"); }
  void showDispatch(app::DispatchSheet sheet) override {
    static constexpr const char* names[] = {"inbox", "sessions", "bugs", "workgroup"};
    calls.push_back(std::string("dispatch ") + names[static_cast<int>(sheet)]);
  }
  void showWorkgroup(std::optional<std::int64_t> number, std::optional<std::string> who) override {
    // Number 3 with nobody named gives "workgroup 3 -".
    calls.push_back("workgroup " + (number ? std::to_string(*number) : std::string("-")) + " " + who.value_or("-"));
  }
  void showWorkflowNew(std::string name) override { calls.push_back("workflowNew " + name); }
  // Waits like the compaction: the "back" line comes before the gate and "backDone" after it.
  QCoro::Task<> backCommand(WorkgroupBackCommand command, std::string args, std::string session) override {
    calls.push_back("back " + std::string(workgroup_back_command::rawValue(command)) + " " + args + " " + session);
    if (gate != nullptr) co_await *gate;
    calls.push_back("backDone");
  }
  void workgroupLoop(std::string text, std::string session) override {
    calls.push_back("workgroupLoop " + text + " " + session);
  }
  std::string setWorkgroupAuto(bool on, std::string session) override {
    calls.push_back(std::string("auto ") + (on ? "on " : "off ") + session);
    return on ? "on" : "off";
  }
  void resumeBack(std::string session) override { calls.push_back("resumeBack " + session); }
  void workgroupTick(std::string session) override { calls.push_back("tick " + session); }
  void loopCommand(std::string text, std::string session) override { calls.push_back("loop " + text + " " + session); }
  bool send(std::string prompt) override {
    calls.push_back("send " + prompt);
    // The notice comes after the send line: a refusal text "busy" for prompt "hi" gives "send hi",
    // then "notice busy". With no refusal text the send still returns false, but no notice is set.
    if (!sendAccepted && sendRefusal) setNotice(*sendRefusal);
    return sendAccepted;
  }
  void openSettings(SettingsTab tab) override { calls.push_back("settings " + std::string(settings_tab::rawValue(tab))); }
  void showUpdateSheet() override { calls.push_back("updateSheet"); }
  void restart(std::filesystem::path log) override { calls.push_back("restart " + log.string()); }
  // Recorded without ending anything, like restart, so the test goes on and can check the line.
  void quit() override { calls.push_back("quit"); }
};

}  // namespace quv::test
