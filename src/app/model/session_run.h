// SessionRun: the record of one session's running prompt, kept in the model's published `runs` while the run
// lasts (a session runs exactly while it has one). A shared record: its fields change in place, without
// re-publishing the map. Main thread only, but for the approval centre and prompt queue, which it shares with
// the engine and which lock themselves.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <stop_token>
#include <string>

#include "core/settings/approval_center.h"
#include "core/transcript/chat_transcript.h"
#include "core/transcript/parked_transcript.h"
#include "engine/agent/prompt_queue.h"
#include "engine/base/clock.h"
#include "engine/foundation/approval.h"

namespace quv::app {

class SessionRun {
 public:
  // A record started at `start`: no task, turn 1, no turn limit yet, a new approval centre and prompt queue,
  // no hidden transcript and no shown approval.
  SessionRun(std::string id, WallTime start);
  SessionRun(const SessionRun&) = delete;
  SessionRun& operator=(const SessionRun&) = delete;

  const std::string id;
  // The stop of the task that consumes the run's events; stopping it ends the run. Dropping the record
  // stops nothing.
  std::optional<std::stop_source> task;
  int turn = 1;
  int maxTurns = 0;
  const WallTime start;
  const std::shared_ptr<ApprovalCenter> approvals;
  const std::shared_ptr<PromptQueue> queue;
  // The session's live transcript while it runs but is not shown: written out to a spill with the edits since
  // waiting (`parked`), else, when no spill could be made, kept here (`hidden`).
  std::optional<ChatTranscript> hidden;
  std::optional<ParkedTranscript> parked;
  // The hidden transcript is still being read: edits wait here, in order, until it is there.
  bool seeding = false;
  std::vector<std::function<void(ChatTranscript&)>> waitingEdits;
  // The request whose tool card the transcript marks as waiting.
  std::optional<ToolApprovalRequest> shownApproval;
};

}  // namespace quv::app
