// The chat views' own texts, shown to the user as written.
#pragma once

#include <array>
#include <string_view>

namespace quv::app::chat_texts {

inline constexpr const char* kCopy = "복사";
inline constexpr const char* kCopied = "복사됨";
inline constexpr const char* kCopyTip = "코드를 클립보드에 복사합니다";

// Transcript rows.
inline constexpr std::string_view compactedOverflow = "모델이 대화가 너무 길다고 해서 압축하고 다시 보냈습니다";
inline constexpr std::string_view compacted = "이전 대화를 압축했습니다";
inline constexpr std::string_view overflowTrigger = "overflow";
inline constexpr std::string_view resultSuccess = "완료";
inline constexpr std::string_view resultMaxTurns = "턴 한도";
inline constexpr std::string_view resultCancelled = "중지됨";
inline constexpr std::string_view resultError = "오류";
inline constexpr std::string_view resultTurns = "턴 · 입력 ";
inline constexpr std::string_view resultOutput = " / 출력 ";
inline constexpr std::string_view resultTokens = " 토큰";
// A token count the provider never reported.
inline constexpr std::string_view unknownCount = "—";
inline constexpr std::string_view resultMessage = "· ";
inline constexpr std::string_view imageCaption = "↳ ";

// The transcript column.
inline constexpr std::string_view showEarlier = "이전 대화 ";
inline constexpr std::string_view showEarlierTail = "개 더 보기";
inline constexpr std::string_view jumpHelp = "대화 맨 아래로 갑니다";

// The preview bar.
inline constexpr std::string_view open = "열기";

// The welcome panel.
inline constexpr std::string_view welcomeTitle = "무엇을 할까요?";
inline constexpr std::string_view welcomeNote = "실행 전에는 권한 모드에 따라 묻습니다.";
struct Tip {
  std::string_view symbol;
  std::string_view text;
};
inline constexpr std::array<Tip, 4> welcomeTips{{
    {"doc.text.magnifyingglass", "파일을 찾아 읽고 설명합니다"},
    {"pencil.and.outline", "코드를 고치고 새 파일을 만듭니다"},
    {"terminal", "명령을 실행합니다. 입력이 필요하면 터미널 칸이 열립니다"},
    {"globe", "웹을 검색하고 문서를 읽어 옵니다"},
}};

// The live runs panel: the stop button's help (then the task id and ")") and the line of further runs
// ("… " + their number + "개 더").
inline constexpr std::string_view liveStopTipLead = "이 백그라운드 작업 멈추기 (작업 ";
inline constexpr std::string_view liveMoreLead = "… ";
inline constexpr std::string_view liveMoreTail = "개 더";

}  // namespace quv::app::chat_texts
