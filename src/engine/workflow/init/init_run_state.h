// The working values of one init run, made by the checks and the plan and carried on into the apply.
#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/init_initialization.h"
#include "engine/workflow/init/init_plan.h"
#include "engine/workflow/init/init_run.h"

namespace quv::workflow::WorkflowInit {

// What only the initialization of an unsealed repository needs.
struct Proc {
  std::string mode;
  std::string head;
  JSchema schema;
  std::string template_;  // the initialization Issue template
  WorkflowInitialization::Record record;
};

struct RunState {
  const Env& env;
  const Request& request;
  std::stop_token stop;
  Report report;
  Connection conn;
  std::string agentSource;
  std::string projectID;
  WorkflowBootstrap::Inputs inputs;
  WorkflowBootstrap::Seal seal;
  std::optional<Proc> proc;
  Input input;
  Plan plan;

  WorkflowBootstrap::Status judge() const;
  // The gate judged now, its state and text in the report and its result appended.
  void reportGate();
  void add(std::string validator, WorkflowCheckResult::Status status, std::string code,
           std::optional<std::string> path, std::string message);
};

// The approved half: the Issue, the files, the record check, the seal and the result comment.
void apply(RunState& state);

}  // namespace quv::workflow::WorkflowInit
