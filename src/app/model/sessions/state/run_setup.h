// RunSetup: what the model hands one run of a session: the configured agent, the texts shown once beside the
// prompt, the session's goal with its options and verifier, the turn limit and whether the session's memory
// is written when the run ends. Made by AppModel::runSetup before the run starts.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>

#include <vector>

#include "engine/agent/agent.h"
#include "engine/foundation/prepared_image.h"
#include "engine/goals/goal_options.h"
#include "engine/telemetry/otlp_exporter.h"
#include "engine/telemetry/run_trace.h"

// Declared only: its header has a member named like Qt's `emit` keyword.
namespace quv::goals {
class GoalController;
}

namespace quv::app {

struct RunSetup {
  std::shared_ptr<Agent> agent;
  std::optional<std::string> agentsProblem;
  std::optional<std::string> instructionsNotice;
  std::shared_ptr<goals::GoalController> goal;
  goals::GoalOptions goalOptions;
  goals::GoalVerifierTarget goalVerifier;
  int maxTurns = 0;  // the "maxTurns" setting; 0: the engine's default
  bool memoryOn = false;
};

class SessionRun;

// Where one run's trace goes: nothing with tracing off. The provisional export started by send is done
// when `provisional` is ready; the run's final export waits for it.
struct RunTracing {
  std::shared_ptr<RunTrace> trace;
  std::optional<OTLPExporter> exporter;
  std::shared_future<void> provisional;
};

// What the run task of one run is given by send.
struct RunStart {
  std::string session;
  std::string folder;
  std::string prompt;  // trimmed, an attached request folded in
  std::vector<PreparedImage> images;
  std::vector<std::string> attachments;
  RunSetup setup;
  std::shared_ptr<SessionRun> run;
  bool tick = false;  // the run is a workgroup loop tick
  RunTracing tracing;
};

}  // namespace quv::app
