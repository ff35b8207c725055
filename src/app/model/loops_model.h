// The loops-and-workgroups topic of the app model. Loop jobs: a table per session ("/loop 5m check the
// deploy"), a one-second ticker on the model's timers that runs while any job exists and asks every table what
// is due, and the steps carried out in order: a prompt through the send path, a slash command under the
// paired device's rules, a workgroup tick. It also keeps which sessions have automatic handling switched off
// and the notices already told once per session.
#pragma once

#include <QtCore/QObject>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/model/model_topics.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/published.h"
#include "app/model/sessions_runs.h"
#include "engine/goals/loop_jobs.h"

namespace quv::app {

class AppModel;

enum class LoopsField { workgroupOff };

// What the platform would hold while loops exist to keep the app from being put to sleep. Nothing suspends a
// busy Qt app on Linux and an idle-sleep inhibitor would keep the machine awake, so the token holds nothing;
// it only marks the ticker's life.
struct LoopActivity {
  std::string reason;
};

class LoopsModel final : public QObject, public LoopsTopic {
  Q_OBJECT
 public:
  static constexpr std::string_view activityReason = "quv loops";

  explicit LoopsModel(AppModel& model);
  ~LoopsModel() override;

  Publisher publisher;
  // Sessions whose automatic handling of requests is switched off.
  Published<StringSet> workgroupOff{publisher, LoopsField::workgroupOff};

  // Loop jobs.
  void loopCommand(const std::string& text, const std::string& session) override;
  std::size_t loopCount() const override;
  const StringMap<LoopJobs>& loops() const { return loops_; }
  bool tickerRunning() const { return loopTimer_.active(); }
  const std::optional<LoopActivity>& loopActivity() const { return loopActivity_; }
  // The passes run so far.
  std::int64_t passes() const { return passes_; }
  // Posts a loop line to the session: on screen and on the paired device when shown, else into its run copy.
  void loopSay(const std::string& text, const std::string& session);

  // Automatic handling and the notices told once.
  bool workgroupIsOff(const std::string& session) const override { return workgroupOff->contains(session); }
  std::string setWorkgroupAuto(bool on, const std::string& session) override;
  // How many workgroup requests ran by themselves in each session since its handling was last switched on.
  const StringMap<std::int64_t>& workgroupRuns() const { return workgroupRuns_; }
  bool skipTold(const std::string& session, const std::string& key) const override;
  void noteSkipTold(const std::string& session, const std::string& key) override;

  // Filled by the workgroup topic's parts.
  void createLocks(const std::string&) override {}
  void createMemberLocks(const std::string&) override {}
  void resumeBack(const std::string&, bool) override {}
  void resumeSolo(const std::string&) override {}
  bool isBackMember(const std::string&) const override { return false; }
  void stopBack(const std::string&) override {}
  void dropTickCounter(const std::string&) override {}

 private:
  void startLoopTimer();
  void loopTick();
  std::optional<std::string> loopBusyReason(const std::string& session) const;
  void carryOut(const std::string& prompt, const std::string& session);
  // One orchestrator tick of the session's workgroup loop, and the loop locks no session needs any more.
  void workgroupTick(const std::string& session);
  void releaseIdleLoopLocks();

  AppModel& model_;
  StringMap<LoopJobs> loops_;
  MainTimer loopTimer_;
  std::optional<LoopActivity> loopActivity_;
  std::int64_t passes_ = 0;
  StringMap<StringSet> workgroupSkipTold_;
  StringMap<std::int64_t> workgroupRuns_;
};

}  // namespace quv::app
