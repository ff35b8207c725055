// The small values the model publishes or keeps about a session: a chat read from disk, a page offered to the
// browser pane, a goal the model proposed, a permission mode it recommends, and a pending session rotation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/status/web_preview.h"
#include "core/transcript/parked_transcript.h"
#include "core/transcript/transcript_holding.h"
#include "core/workspace/workspace.h"
#include "engine/policy/permissions/mode_recommendation.h"
#include "engine/policy/permissions/permission_mode.h"

namespace quv::app {

// A chat read from disk, with the fingerprint of its transcript file at that moment. Its transcript is written
// out to a spill when one could be made (`chat.transcript` then stays empty) and read back from there each time
// the session is shown; else it is kept here, and while the session is shown from it, lent to the shown one.
struct ReadChat {
  Workspace::ChatFingerprint fingerprint;
  Workspace::Chat chat;
  std::optional<ParkedTranscript> parked;
};

// What the model keeps of one session's transcript: in memory, and written out to spills (with the edits that
// wait to be applied to a parked one).
struct SessionHolding {
  TranscriptHolding memory;
  std::uint64_t spilledBytes = 0;
  std::size_t waitingEdits = 0;
};

// What the shown transcript keeps in memory: the items the chat draws, whole, and those before them, lent
// (`lent` of them) where they have contents worth letting go.
struct ShownHolding {
  TranscriptHolding drawn;
  TranscriptHolding before;
  std::size_t lent = 0;
};

struct PendingWebOffer {
  WebOffer offer;
  std::string sessionID;
  std::string folder;
  friend bool operator==(const PendingWebOffer&, const PendingWebOffer&) = default;
};

struct GoalProposalRequest {
  std::string sessionID;
  std::string objective;
  const std::string& id() const { return sessionID; }
  friend bool operator==(const GoalProposalRequest&, const GoalProposalRequest&) = default;
};

struct ModeRecommendationRequest {
  std::string id;  // a UUID
  std::string sessionID;
  PermissionMode current = PermissionMode::defaultMode;
  mode_recommendation::Suggestion suggestion;
  friend bool operator==(const ModeRecommendationRequest&, const ModeRecommendationRequest&) = default;
};

// A session id being replaced by another (from, to) and why.
struct SessionRotation {
  std::string from;
  std::string to;
  std::string cause;
  friend bool operator==(const SessionRotation&, const SessionRotation&) = default;
};

}  // namespace quv::app
