// The app model's own texts: what it shows the user (Korean) and writes to the system log.
#pragma once

#include <string_view>

#include "app/model/account/texts/account_texts.h"

namespace quv::app::model_texts {

// The version of a build whose information dictionary names none.
inline constexpr std::string_view devVersion = "0.0.0-dev";
// The description of a "!" line the user runs, on the PC or from a paired device.
inline constexpr std::string_view userShellDescription = "user shell command";
// The client name the MCP servers see.
inline constexpr std::string_view mcpClientName = "quv-mac";
// Followed by the failure message of the organisation key file.
inline constexpr std::string_view orgKeyBroken = "조직 키 파일을 쓸 수 없어 조직 로그인을 끕니다: ";
// Followed by the failed names joined by ",": the sign-out line of the account topic.
inline constexpr std::string_view signOutFailed = account_texts::serverSignOut;
// "도구 " + tool and its particle 이/가 + stuckMiddle + report path.
inline constexpr std::string_view stuckStart = "도구 ";
inline constexpr std::string_view stuckMiddle = " 응답하지 않아 진단 파일을 남겼습니다: ";

}  // namespace quv::app::model_texts

namespace quv::app::model_texts {
// The bug board's product code of this desktop app, the product of its bug-report defaults.
inline constexpr std::string_view bugBoardProduct = "APP";
}  // namespace quv::app::model_texts

namespace quv::app::model_texts {
// Earlier turns of the shown, running session could not be read back from the app's private copy on disk.
inline constexpr std::string_view earlierTurnsUnread =
    "이전 대화를 디스크에서 다시 읽지 못해 지금은 펼칠 수 없습니다. 실행이 끝나면 세션 파일에서 다시 읽어 보여 줍니다.";
// Opening or deleting a session another running instance holds.
inline constexpr std::string_view inUseRefused =
    "이 세션은 다른 quv-mac이 쓰고 있어 열지 않았습니다. 그쪽에서 이어 가거나, 세션 목록의 \"복사해 이어 가기\"로 "
    "복사본에서 이어 가세요.";
// Why a session may not be deleted.
inline constexpr std::string_view deleteRunning = "실행 중에는 세션을 지울 수 없습니다.";
inline constexpr std::string_view deleteInUse = "다른 quv-mac이 쓰고 있는 세션은 지울 수 없습니다.";
inline constexpr std::string_view deleteBackWork =
    "이 세션의 백그라운드 작업이 아직 돌고 있어 지울 수 없습니다. 작업을 멈춘 뒤 지우세요.";
// Each followed by the error's description.
inline constexpr std::string_view createFailed = "세션을 만들지 못했습니다: ";
inline constexpr std::string_view deleteFailed = "세션을 지우지 못했습니다: ";
inline constexpr std::string_view forkFailed = "세션을 복사하지 못했습니다: ";
// forkedStart + 8 characters of the source id and its particle 을/를 + forkedMiddle + 8 characters of the
// copy's id + forkedEnd.
inline constexpr std::string_view forkedStart = "세션 ";
inline constexpr std::string_view forkedMiddle = " 복사해 새 세션 ";
inline constexpr std::string_view forkedEnd = "에서 이어 갑니다. 원래 세션은 그대로입니다.";
}  // namespace quv::app::model_texts

namespace quv::app::model_texts {
// autoOffStart + (autoOffInARow or autoOffInSession) + the limit + autoOffTimes + autoOffEnd: auto mode
// tripped and the session went back to the default mode.
inline constexpr std::string_view autoOffStart = "auto 꺼짐: 분류기 차단이 ";
inline constexpr std::string_view autoOffInARow = "연속 ";
inline constexpr std::string_view autoOffInSession = "누적 ";
inline constexpr std::string_view autoOffTimes = "회";
inline constexpr std::string_view autoOffEnd =
    " 나와 이 세션은 default mode로 돌아갑니다. 다시 켜려면 권한 모드에서 auto mode를 고르세요.";
// Followed by the parse error: a session's hooks settings cannot be used.
inline constexpr std::string_view hooksUnusable = "hooks 설정이 잘못되어 실행하지 않았습니다: ";
// Followed by the write's failure.
inline constexpr std::string_view settingSaveFailed = "설정을 저장하지 못했습니다: ";
}  // namespace quv::app::model_texts

namespace quv::app::model_texts {
// A rule for this session or its project with no session selected.
inline constexpr std::string_view chooseSession = "세션을 고르세요";
// Followed by the file's error.
inline constexpr std::string_view ruleRemoveFailed = "규칙을 지우지 못했습니다: ";
// Why a message was not sent.
inline constexpr std::string_view sendOpening = "세션을 여는 중입니다. 잠시 뒤 다시 보내세요.";
inline constexpr std::string_view sendShellRunning = "셸 명령이 끝난 뒤 보내세요";
inline constexpr std::string_view sendModelsLoading = "모델 목록을 받는 중입니다. 잠시 뒤 다시 보내세요.";
inline constexpr std::string_view sendNoModel = "쓸 수 있는 모델이 없습니다.";
// Followed by the error's description: the session's auto memory could not be written at the run's end.
inline constexpr std::string_view memoryFailed = "자동 메모리를 쓰지 못했습니다: ";
// compactOffStart + count + compactOffEnd + the first 200 characters of the failure: automatic compaction
// failed that many times in a row and is off for the session.
inline constexpr std::string_view compactOffStart = "자동 압축이 연속 ";
inline constexpr std::string_view compactOffEnd =
    "번 실패해 이 세션에서는 끕니다. 대화 압축 메뉴로 직접 압축할 수 있고, 세션을 다시 열면 켜집니다.\n";
// After the model name the classifier setting names: it is not listed, or its provider cannot be built
// (after ": " and the error's description).
inline constexpr std::string_view classifierNotListed = "이 모델 목록에 없습니다 (auto_permission.model)";
inline constexpr std::string_view classifierSuffix = " (auto_permission.model)";
// The terminal reason of the result that stands in for a run that ended without one.
inline constexpr std::string_view interrupted = "interrupted";
// Why a registered orchestrator may call its channel's tools without asking.
inline constexpr std::string_view orchestratorAllowed = "the orchestrator channel of a workgroup orchestrator";
}  // namespace quv::app::model_texts

namespace quv::app::model_texts {
// Followed by the error's description: a "!" command's record could not be stored.
inline constexpr std::string_view shellStoreFailed = "셸 명령 결과를 저장하지 못했습니다: ";
}  // namespace quv::app::model_texts

namespace quv::app::model_texts {
// Clearing the shown conversation: done (followed by a line break, memoryFailed and the error when the auto
// memory could not be written first), or not (followed by the error).
inline constexpr std::string_view cleared = "대화를 지웠습니다. 지금 세션에서 빈 대화로 이어집니다.";
inline constexpr std::string_view clearFailed = "대화를 지우지 못했습니다: ";
}  // namespace quv::app::model_texts

namespace quv::app::model_texts {
// Manual compaction: refusals, failures (followed by the reason or the error) and the outcome.
inline constexpr std::string_view compactModelsLoading = "모델 목록을 받는 중입니다. 잠시 뒤 다시 하세요.";
inline constexpr std::string_view compactNothing = "압축할 대화가 없습니다.";
inline constexpr std::string_view compactHookBlocked = "hook이 압축을 막았습니다: ";
inline constexpr std::string_view compactFailed = "압축하지 못했습니다: ";
inline constexpr std::string_view compacted = "대화를 새 세션으로 압축했습니다. 이전 세션은 목록에 그대로 있습니다.";
// The cause a compaction's continuation is recorded with.
inline constexpr std::string_view compactCause = "compact";
}  // namespace quv::app::model_texts

namespace quv::app::model_texts {
// Goals: the controller refused to resume; a proposal was approved for a session that cannot start it now.
inline constexpr std::string_view goalNoResume = "이 목표는 다시 시작할 수 없습니다.";
inline constexpr std::string_view goalApproved =
    "목표를 승인했습니다. 그 세션에서 목표 창의 \"다시 시작\"으로 이어 갑니다.";
// Recaps on request: nothing to recap, no model to ask, one under way, and a model that gave no recap.
inline constexpr std::string_view recapNothing = "recap: 아직 요약할 내용이 없습니다";
inline constexpr std::string_view recapNoModel = "recap: 물어볼 모델이 없습니다(로그인과 모델이 필요합니다)";
inline constexpr std::string_view recapWorking = "recap: 요약하는 중…";
inline constexpr std::string_view recapEmpty = "recap: 모델이 요약을 주지 않았습니다. 다시 해 보세요";
// The environment variable that can switch away recaps off.
inline constexpr std::string_view awaySummaryVariable = "QUV_AWAY_SUMMARY";
}  // namespace quv::app::model_texts

namespace quv::app::model_texts {
// The prompt queue of a running session: taken back for editing, nothing to send now, a run stopped so that
// the queue goes now, and drainFailedStart + count + drainFailedEnd when the next queued prompt could not start.
inline constexpr std::string_view queueRecalled = "대기 중인 메시지를 고치는 중입니다. ↩로 다시 쌓고, 입력을 비우면 버립니다.";
inline constexpr std::string_view sendNowNothing = "바로 보낼 메시지가 없습니다.";
inline constexpr std::string_view sendNowStopping = "지금 실행을 멈추고 바로 보냅니다.";
inline constexpr std::string_view drainFailedStart = "대기 중인 메시지 ";
inline constexpr std::string_view drainFailedEnd = "개를 보내지 못했습니다.";
// The message-table keys of the messages held while offline, looked up in Korean.
inline constexpr std::string_view heldKey = "desktop.mac.send.queued";
inline constexpr std::string_view heldFullKey = "desktop.mac.send.full";
inline constexpr std::string_view heldExpiredKey = "desktop.mac.send.expired";
// The minutes of the held messages' lifetime, as the expiry notice words them.
inline constexpr std::string_view heldMinutes = "10";
// An always-allow answer: the rule kept for this session only (followed by the rule, and by ruleNotSaved and
// the error when the file could not be written), or saved: prefix + rule + ruleSavedMiddle + "~" path +
// ruleSavedEnd.
inline constexpr std::string_view ruleSessionOnly = "이 세션에서만 허용: ";
inline constexpr std::string_view ruleNotSaved = " — 저장하지 못했습니다: ";
inline constexpr std::string_view ruleProjectSaved = "이 프로젝트에서 항상 허용: ";
inline constexpr std::string_view ruleUserSaved = "모든 프로젝트에서 항상 허용: ";
inline constexpr std::string_view ruleSavedMiddle = " — ";
inline constexpr std::string_view ruleSavedEnd = "에 저장";
}  // namespace quv::app::model_texts

namespace quv::app::model_texts {
// The mode recommendation. recommendModelLead + the model id + recommendModelMissing: the classifier model is
// not listed; recommendModelLead + the id + ": " + the error: its provider cannot be made.
inline constexpr std::string_view recommendModelLead = "모드 추천: 분류 모델 ";
inline constexpr std::string_view recommendModelMissing = "이 모델 목록에 없습니다 (auto_permission.model)";
// Followed by the classifier's failure.
inline constexpr std::string_view recommendFailed = "모드 추천을 받지 못했습니다. 아무것도 바꾸지 않았습니다: ";
inline constexpr std::string_view recommendOtherSession = "추천받은 세션이 아니라 적용하지 않았습니다.";
inline constexpr std::string_view recommendRunning = "실행 중에는 모드를 바꾸지 않습니다.";
// recommendApplied + the mode's name + " (" + the applied text + ")".
inline constexpr std::string_view recommendApplied = "권한 모드: ";
}  // namespace quv::app::model_texts
