// The texts of the compaction plan and of the context sheet.
#pragma once

#include <string_view>

namespace quv::context_texts {

// The compaction plan in words.
inline constexpr std::string_view planOff = "꺼짐 (autoCompact.enabled = false). 수동 압축은 됩니다";
// The failure count goes between this prefix and the suffix, as in 연속 3번 실패해. The prefix ends in a
// space and the suffix starts with the counter word, so the number needs no space of its own.
inline constexpr std::string_view planStoppedPrefix = "이 세션은 연속 ";
inline constexpr std::string_view planStoppedSuffix = "번 실패해 꺼졌습니다. 세션을 다시 열면 켜집니다. 수동 압축은 됩니다";
// Opens a parenthesis that thresholdSuffix closes. The two size sources below have no closing one,
// so a text that ends in either of them must get it elsewhere.
inline constexpr std::string_view planAt = " 토큰에서 (";
inline constexpr std::string_view modelSizeSource = "모델 auto_compact_tokens";
inline constexpr std::string_view settingsSizeSource = "autoCompact.tokens";
inline constexpr std::string_view unknownWindowPrefix = "모르는 컨텍스트 크기를 ";
inline constexpr std::string_view unknownWindowMiddle = "로 보고 ";
inline constexpr std::string_view thresholdPrefix = "컨텍스트의 ";
inline constexpr std::string_view thresholdSuffix = "%, autoCompact.threshold)";

// The context sheet's rows.
inline constexpr std::string_view windowLabel = "컨텍스트 크기";
inline constexpr std::string_view windowTokens = " 토큰 (";
inline constexpr std::string_view windowUnknown = "모름. 로그인 서버가 이 모델의 크기를 알려 주지 않았습니다";
inline constexpr std::string_view conversationLabel = "대화";
// Takes a percentage and then estimatedEnd, which closes the parenthesis, as in 1200 토큰 (컨텍스트의 6%,
// 추정). tokensEstimated closes its own and needs no context size.
inline constexpr std::string_view tokensOfWindow = " 토큰 (컨텍스트의 ";
inline constexpr std::string_view estimatedEnd = "%, 추정)";
inline constexpr std::string_view tokensEstimated = " 토큰 (추정)";
inline constexpr std::string_view instructionsLabel = "지침";
inline constexpr std::string_view instructionsAbout = "약 ";
inline constexpr std::string_view instructionsFiles = " 토큰, 파일 ";
inline constexpr std::string_view instructionsEnd = "개";
inline constexpr std::string_view none = "없음";
inline constexpr std::string_view memoryLabel = "자동 메모리";
inline constexpr std::string_view memoryOnPrefix = "켜짐. 이 폴더의 세션 요약 ";
// The 20 is fixed wording, so a change in how many sessions are listed must be made here too.
inline constexpr std::string_view memoryOnSuffix = "개, 새 세션 첫 메시지에 최근 20개 목록";
inline constexpr std::string_view memoryOff = "꺼짐 (auto_memory.enabled)";
inline constexpr std::string_view compactionLabel = "자동 압축";
inline constexpr std::string_view compactionSteps = ". 두 단계: 오래된 도구 출력을 지우고, 모자라면 요약";
// The 90% is fixed wording as well and must follow the share at which the notice is shown.
inline constexpr std::string_view compactionSoon = "곧 자동 압축합니다 (압축 시점의 90%를 넘음)";

inline constexpr std::string_view usageLabel = "세션 사용량";
inline constexpr std::string_view usageInput = "입력 ";
inline constexpr std::string_view usageOutput = " / 출력 ";
inline constexpr std::string_view usageEnd = " 토큰";
inline constexpr std::string_view costLabel = "예상 비용";
// Sends the user to the price field, which needs a row in the user's model table
// (ContextReport::Input::ownModel); costNoPrice names no place to enter a price.
inline constexpr std::string_view costOwnModel =
    "— (가격 정보가 없습니다. 설정의 모델 탭에서 이 모델의 가격(USD, 100만 토큰당)을 넣으세요)";
inline constexpr std::string_view costNoPrice = "— (이 모델에는 가격 정보가 없습니다)";
inline constexpr std::string_view modelLabel = "모델";

}  // namespace quv::context_texts
