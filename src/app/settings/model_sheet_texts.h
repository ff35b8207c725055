// The texts of the models page's sheets: adding a provider, a model row's values, a provider's key and its key
// variable. The app model's own failure texts (a key that failed its check, a refused variable name, a row
// that was not saved) live with the model.
#pragma once

#include <string_view>

namespace quv::app::model_sheet_texts {

inline constexpr std::string_view cancel = "취소";
inline constexpr std::string_view save = "저장";

// Adding a provider.
inline constexpr std::string_view addTitle = "provider 추가";
inline constexpr std::string_view kind = "종류";
inline constexpr std::string_view baseURL = "base_url";
inline constexpr std::string_view baseURLPrompt = "https://api.example.com/v1";
inline constexpr std::string_view registered = "등록된 주소";
inline constexpr std::string_view keyKnown = "이 주소에 저장된 키를 씁니다.";
// After keyKnown: the field stays, and a key typed there is used instead (a message-table key).
inline constexpr std::string_view keyOverrideKey = "desktop.settings.models.keyOverride";
inline constexpr std::string_view apiKey = "API 키";
inline constexpr std::string_view modelID = "모델 id";
inline constexpr std::string_view anthropicIDPrompt = "예: claude-sonnet-4-5";
// modelsStart + the number found + modelsEnd.
inline constexpr std::string_view modelsStart = "모델 (";
inline constexpr std::string_view modelsEnd = "개)";
// After the address while its check runs.
inline constexpr std::string_view checking = " 확인 중…";
inline constexpr std::string_view check = "확인";
inline constexpr std::string_view add = "추가";
inline constexpr std::string_view badScheme = "base_url은 http:// 또는 https://로 시작해야 합니다.";
inline constexpr std::string_view typeKey = "키가 비어 있습니다. 키를 넣으세요.";
inline constexpr std::string_view noModels = "엔드포인트가 모델을 돌려주지 않았습니다. base_url을 확인하세요.";
inline constexpr std::string_view checkCancelled = "확인을 취소했습니다.";
// Followed by the id: the model table has that id already.
inline constexpr std::string_view duplicateID = "이미 있는 모델 id입니다: ";
// After the id, as the notice.
// After the model id and its particle 을/를.
inline constexpr std::string_view added = " 추가하고 선택했습니다.";

// A model row's values.
inline constexpr std::string_view window = "컨텍스트 크기 (context_window)";
inline constexpr std::string_view windowPrompt = "비우면 서버가 알려 준 값";
inline constexpr std::string_view compact = "자동 압축 토큰 (auto_compact_tokens)";
inline constexpr std::string_view compactPrompt = "비우면 설정의 값";
inline constexpr std::string_view vision = "이미지 읽기 (vision)";
inline constexpr std::string_view visionUnknown = "모름";
inline constexpr std::string_view visionYes = "예";
inline constexpr std::string_view visionNo = "아니오";
inline constexpr std::string_view priceIn = "입력 가격 (USD, 100만 토큰당)";
inline constexpr std::string_view priceOut = "출력 가격 (USD, 100만 토큰당)";
inline constexpr std::string_view ollamaNote =
    "Ollama는 컨텍스트 크기를 넣으면 그 값을 num_ctx로 보냅니다. 비우면 서버가 쓰는 크기를 묻습니다.";
// The field's name and its particle 은/는 + notWhole.
inline constexpr std::string_view windowName = "컨텍스트 크기";
inline constexpr std::string_view compactName = "자동 압축 토큰";
inline constexpr std::string_view notWhole = " 0 이상의 정수여야 합니다";
inline constexpr std::string_view badPrice = "가격은 0 이상의 숫자여야 합니다";

// A provider's key.
inline constexpr std::string_view keyTitle = "의 키";  // after the address
// keyNoteStart + the number of the group's models + keyNoteEnd.
inline constexpr std::string_view keyNoteStart = "확인한 뒤 키링에 저장합니다. 이 주소의 모델 ";
inline constexpr std::string_view keyNoteEnd = "개가 함께 씁니다.";
inline constexpr std::string_view forgetKey = "저장된 키 지우기";
inline constexpr std::string_view checkAndSave = "확인하고 저장";
inline constexpr std::string_view emptyKey = "키가 비어 있습니다.";

// A provider's key variable.
inline constexpr std::string_view variableTitle = "의 키 환경 변수";  // after the address
inline constexpr std::string_view variableName = "이름";
inline constexpr std::string_view variablePrompt = "MY_API_KEY";
inline constexpr std::string_view variableNote =
    "있으면 키링보다 먼저 씁니다. 앱 메뉴나 파일 관리자에서 연 앱은 셸의 환경 변수를 받지 못할 수 있습니다. 비우면 "
    "기본 이름을 씁니다.";

}  // namespace quv::app::model_sheet_texts
