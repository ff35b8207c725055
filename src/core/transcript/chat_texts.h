// The Korean texts of the chat transcript and its displays, in one place. Texts that belong to another
// family (the retry, truncation and pseudo-tool-call notices, image rows, goal lines) come from there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quv::chat_texts {

// Folding live events.
inline constexpr std::string_view compactFailed = "자동 압축에 실패해 압축하지 않고 계속합니다: ";
inline constexpr std::string_view autoAllowed = "auto 허용: ";
inline constexpr std::string_view autoBlocked = "auto 차단: ";
inline constexpr std::string_view autoAsks = "auto가 판단하지 못해 묻습니다: ";
inline constexpr std::string_view pseudoToolCallKey = "desktop.chat.pseudoToolCall";
// The Korean text of that key: a run ended because the model wrote a tool call as text.
std::string pseudoToolCallNotice();
inline constexpr std::string_view lineSkippedKey = "desktop.chat.lineSkipped";
// The Korean text of that key: the stored conversation's line `line` could not be read and was skipped.
std::string lineSkippedNotice(std::int64_t line);

// Sub-agent task lines and the live-runs panel.
inline constexpr std::string_view taskStarted = "↗ 백그라운드 작업 ";
inline constexpr std::string_view taskCutOff = "◐ 작업 ";
inline constexpr std::string_view taskTurnLimit = " 턴 상한";
inline constexpr std::string_view taskTurns = "턴)";
inline constexpr std::string_view taskPartial = "에서 잘림 — 부분 결과";
inline constexpr std::string_view taskDone = "✓ 작업 ";
inline constexpr std::string_view taskComplete = " 완료";
inline constexpr std::string_view taskFailed = "✗ 작업 ";
inline constexpr std::string_view taskCancelledWord = "취소됨";
inline constexpr std::string_view taskFailedWord = "실패";
inline constexpr std::string_view tasksDelivered = "↳ 끝난 작업의 결과를 모델에 전했습니다: ";
inline constexpr std::string_view liveRunMark = "● ";
inline constexpr std::string_view liveRunBackground = " (백그라운드)";
inline constexpr std::string_view liveRunThinking = "생각 중";
inline constexpr std::string_view liveRunTokens = " 토큰";

// Durations.
inline constexpr std::string_view seconds = "초";
inline constexpr std::string_view minutesAnd = "분 ";
inline constexpr std::string_view minutes = "분";
inline constexpr std::string_view hoursAnd = "시간 ";

// Tool groups, tool cards and thinking rows.
inline constexpr std::string_view shellCommands = "셸 명령 ";
inline constexpr std::string_view shellCommandsRan = "개 실행";
inline constexpr std::string_view files = "파일 ";
inline constexpr std::string_view filesRead = "개 읽음";
inline constexpr std::string_view patterns = "패턴 ";
inline constexpr std::string_view patternsSearched = "개 검색";
inline constexpr std::string_view pages = "페이지 ";
inline constexpr std::string_view pagesFetched = "개 가져옴";
inline constexpr std::string_view webSearches = "웹 검색 ";
inline constexpr std::string_view webSearchTimes = "번";
inline constexpr std::string_view lineCountMark = "✓ ";
inline constexpr std::string_view lineCountUnit = "줄";
inline constexpr std::string_view thinkingStreaming = "생각하는 중…";
inline constexpr std::string_view thinkingDone = "생각 과정";
inline constexpr std::string_view thinkingTook = "생각 과정 · ";

// The chat window and its jump-to-latest button.
inline constexpr std::string_view jumpLatest = "↓ 최신으로";
inline constexpr std::string_view jumpNewOutput = "↓ 새 출력 · 최신으로";
inline constexpr std::string_view earlierTurnsHelpHead = "접어 둔 이전 대화를 ";
inline constexpr std::string_view earlierTurnsHelpTail = "개씩 펼칩니다";

}  // namespace quv::chat_texts
