// The account topic's own texts: what it shows the user (Korean) and writes to the system log.
#pragma once

#include <string_view>

namespace quv::app::account_texts {

// The sign-in server's name + reloginMiddle + the refusal's message.
inline constexpr std::string_view reloginMiddle = " 계정에 다시 로그인해야 합니다: ";
// Followed by the codes of the failed sign-out steps joined by "," (nothing when none failed).
inline constexpr std::string_view serverSignOut = "quv sign-out: ";
// The user-defaults key of the sign-in server last signed in to.
inline constexpr std::string_view savedServerKey = "quv.account";
// The id of the personal sign-in server.
inline constexpr std::string_view personalID = "personal";
// The connections this topic reports to the connection badge.
inline constexpr std::string_view accountConnection = "account";
inline constexpr std::string_view modelsConnection = "models";
inline constexpr std::string_view mcpConnection = "mcp";
inline constexpr std::string_view ollamaPrefix = "ollama.";
// Followed by the message of a broken organisation key file.
inline constexpr std::string_view orgKeyProblem = "조직 키 파일: ";

}  // namespace quv::app::account_texts

namespace quv::app::account_texts {

// Followed by the ids of the user's rows that the account's models replace, joined by ", ".
inline constexpr std::string_view rowsMerged = "내 모델 표와 같은 모델은 로그아웃할 때까지 로그인 키로 씁니다: ";
// modelReplacedStart + old id and its particle 은/는 + modelReplacedMiddle + replacement and its particle
// (으)로 + modelReplacedEnd.
inline constexpr std::string_view modelReplacedStart = "모델 목록이 바뀌었습니다: ";
inline constexpr std::string_view modelReplacedMiddle = " 이제 없어 ";
inline constexpr std::string_view modelReplacedEnd = " 바꿨습니다.";

}  // namespace quv::app::account_texts

namespace quv::app::account_texts {

// Each followed by the error's description: adding or replacing a model row, removing one.
inline constexpr std::string_view rowSaveFailed = "저장하지 못했습니다: ";
inline constexpr std::string_view rowRemoveFailed = "지우지 못했습니다: ";
// Followed by the probe's or the store's failure: a provider key was not kept.
inline constexpr std::string_view keyCheckFailed = "엔드포인트 확인에 실패해 키를 저장하지 않았습니다: ";
// badVariableStart + the name + badVariableEnd: a key variable's name was refused.
inline constexpr std::string_view badVariableStart = "환경 변수 이름이 맞지 않습니다: ";
inline constexpr std::string_view badVariableEnd = " (대문자, 예: MY_API_KEY)";
// Followed by the error's description: the organisation key file could not be deleted.
inline constexpr std::string_view orgKeyRemoveFailed = "조직 키 파일을 지우지 못했습니다: ";
// The timing label of the usage's transcript read.
inline constexpr std::string_view usageRead = "usage.read";

}  // namespace quv::app::account_texts

namespace quv::app::account_texts {

// The Claude CLI wrapper was switched on: claudeOnStart + the wrapper's model id + claudeOnEnd.
inline constexpr std::string_view claudeOnStart = "claude CLI를 모델로 씁니다: 모델 메뉴에서 ";
inline constexpr std::string_view claudeOnEnd = " 를 고르세요";
// An Ollama-backed wrapper was switched on: its title + ollamaOnMiddle + its id prefix + ollamaOnEnd.
inline constexpr std::string_view ollamaOnMiddle = " CLI를 Ollama 모델로 씁니다: 모델 메뉴에서 ";
inline constexpr std::string_view ollamaOnEnd = "<모델> 을 고르세요";

}  // namespace quv::app::account_texts
