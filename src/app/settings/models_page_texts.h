// The models page's texts: the sign-in notes, the provider groups with their key sources and rows, the
// account's models and the one-line summary of a model.
#pragma once

#include <string_view>

namespace quv::app::models_page_texts {

inline constexpr std::string_view signedOut = "quv에 먼저 로그인하세요. 다른 provider는 로그인한 뒤 추가할 수 있습니다.";
// orgStart + the sign-in server's name (orgFallback without an account) + orgEnd.
inline constexpr std::string_view orgStart = "조직 설정(";
inline constexpr std::string_view orgEnd =
    ")을 사용 중입니다. 모델은 조직이 정하며, 모델 메뉴에서 허용된 모델 사이에서 바꿀 수 있습니다.";
inline constexpr std::string_view orgFallback = "조직";
inline constexpr std::string_view describe = "quv 모델과 함께 쓸 provider를 더합니다. 키는 키링에 저장합니다.";
inline constexpr std::string_view addProvider = "provider 추가…";

// A group's header: the address + groupProtocol + the protocol + groupKey + where the key comes from.
inline constexpr std::string_view groupProtocol = " (";
inline constexpr std::string_view groupKey = ") · 키: ";
inline constexpr std::string_view key = "키…";
inline constexpr std::string_view variable = "환경 변수…";
inline constexpr std::string_view selectedHelp = "선택한 세션의 모델";
inline constexpr std::string_view editHelp = "이 모델 고치기";
inline constexpr std::string_view removeHelp = "이 모델을 목록에서 지우기";

inline constexpr std::string_view accountHeader = "quv 모델 (로그인)";
inline constexpr std::string_view none = "없음";
inline constexpr std::string_view remote = "서버 이름 ";  // then the model's name on the server

// A model's summary, its parts joined by detailsJoin.
inline constexpr std::string_view detailsJoin = " · ";
inline constexpr std::string_view window = "ctx ";
inline constexpr std::string_view compact = "압축 ";
inline constexpr std::string_view visionUnknown = "이미지 모름(보냄)";
inline constexpr std::string_view visionYes = "이미지 받음";
inline constexpr std::string_view visionNo = "이미지 안 받음";
inline constexpr std::string_view priceIn = "$";
inline constexpr std::string_view priceOut = "/$";

}  // namespace quv::app::models_page_texts

namespace quv::app::models_page_texts {

// The Claude CLI wrapper's section.
inline constexpr std::string_view claudeHeader = "claude CLI 래퍼";
inline constexpr std::string_view claudeSwitch = "로그인한 claude CLI를 모델로 쓰기";
inline constexpr std::string_view claudeSwitchHelp =
    "claude는 quv 도구만 쓰고, 실행은 quv 권한 확인을 거칩니다. 사용자 설정의 wrappers.claude에 저장합니다";
inline constexpr std::string_view claudeChecking = "claude CLI 확인 중…";
inline constexpr std::string_view claudeLogin = "터미널에서 claude 로그인";
// An Ollama-backed wrapper's section: its title + ollamaHeader; the switch: its title + ollamaSwitch; the help:
// the vendor + ollamaHelpStart + its name + ollamaHelpEnd; the busy line: its command + ollamaChecking.
inline constexpr std::string_view ollamaHeader = " CLI 래퍼 (시험용)";
inline constexpr std::string_view ollamaSwitch = " CLI로 Ollama 모델 쓰기";
inline constexpr std::string_view ollamaHelpStart =
    " 로그인은 쓰지 않습니다. CLI는 quv 도구만 쓰고, 실행은 quv 권한 확인을 거칩니다. 사용자 설정의 wrappers.";
inline constexpr std::string_view ollamaHelpEnd = "에 저장합니다";
inline constexpr std::string_view ollamaChecking = " CLI와 Ollama 서버 확인 중…";
// The message key shown in place of the unreachable server's problem.
inline constexpr std::string_view ollamaWaitingKey = "desktop.mac.ollama.waiting";
// Labelled values and the reload button of a switched-on wrapper.
inline constexpr std::string_view cliLabel = "CLI";
inline constexpr std::string_view ollamaLabel = "Ollama";
inline constexpr std::string_view reloadModels = "모델 목록 다시 받기";

}  // namespace quv::app::models_page_texts
