// LifecycleRecord: one lifecycle transaction as the rules judge it and the audit record stores it. Every
// field has a default, so a builder sets only what its transaction knows; the JV fields normally hold a
// string or null but keep any JSON value as the contract or the facts wrote it.
#pragma once

#include <string>

#include "engine/workflow/json/jv.h"

namespace quv::workflow {

struct LifecycleRecord {
  std::string issueID;      // "#" and the issue number
  std::string transaction;  // a name of Lifecycle::transactions()
  JV priorState;            // the state before; for close, the issue's current state
  JV newState;
  JV priorDisposition;  // carried into the audit record only
  JV newDisposition;
  std::string actor;
  std::string timestamp;  // the issue's update time, ISO 8601
  std::string basis;      // what the transaction rests on
  std::string effectiveContractRevision;
  bool contractFresh = false;
  bool ownershipFresh = false;
  bool authorizationFresh = false;
  bool evidenceFresh = false;
  JV blockedPriorState;  // block and resume: the state recorded as the one before blocking
  JV survivingIssueID;   // carried into the audit record only
  bool ownershipInherited = false;
  bool authorizationInherited = false;
  bool changeTargetsInherited = false;
  bool childPRMerged = false;             // carried into the audit record only
  bool parentCompletionClaimed = false;   // carried into the audit record only
  bool parentCompletionEvidence = false;  // carried into the audit record only
  bool platformMerged = false;            // carried into the audit record only
  bool implementationComplete = false;
  bool platformClosed = false;  // carried into the audit record only
  JV humanCompletionDisposition;
  bool completionEvidenceConflicting = false;
  bool completionEvidenceReplayed = false;
  bool retrospectiveTransitionRequested = false;
  bool exerciseGiven = false;  // delegated completion-exercise facts were given
  JV earliestObservedState;
  JV humanRecoveryDisposition;
  std::string originDecisionContextRef;
  std::string originImplementationContextRef;
  std::string originInvestigationEvidenceRef;
  bool originReplayed = false;

  friend bool operator==(const LifecycleRecord&, const LifecycleRecord&) = default;
};

}  // namespace quv::workflow
