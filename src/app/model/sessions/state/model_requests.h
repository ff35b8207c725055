// The small values the model publishes or keeps about a session: a chat read from disk, a page offered to the
// browser pane, a goal the model proposed, a permission mode it recommends, and a pending session rotation.
#pragma once

#include <string>

#include "core/status/web_preview.h"
#include "core/workspace/workspace.h"
#include "engine/policy/permissions/mode_recommendation.h"
#include "engine/policy/permissions/permission_mode.h"

namespace quv::app {

// A chat read from disk, with the fingerprint of its transcript file at that moment. While the session is
// shown from it, its transcript is lent to the shown one and this one is empty.
struct ReadChat {
  Workspace::ChatFingerprint fingerprint;
  Workspace::Chat chat;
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
