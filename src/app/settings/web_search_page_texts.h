// The web-search page's texts, and the key rows' texts the usage page shares.
#pragma once

#include <string_view>

namespace quv::app::web_search_page_texts {

// The provider picker's entries, by id.
inline constexpr std::string_view providerDefault = "로그인 서버 검색 중계 (기본)";
inline constexpr std::string_view providerBrave = "Brave Search";
inline constexpr std::string_view providerTavily = "Tavily";
inline constexpr std::string_view providerRelay = "다른 검색 중계 (relay)";
inline constexpr std::string_view unknownValue = " (모르는 값)";  // after the unknown provider's name

inline constexpr std::string_view invalidHint =
    "설정 파일의 web_search를 고치세요. 그때까지 WebSearch는 이 문제를 모델에게 알립니다.";
inline constexpr std::string_view searchHeader = "웹 검색";
inline constexpr std::string_view searchFooter = "모델이 WebSearch를 쓸 때마다 묻습니다. 검색어는 고른 제공자에게 갑니다.";
inline constexpr std::string_view provider = "제공자";
inline constexpr std::string_view now = "지금: ";  // then the set-up's summary, or the route on the usage page

inline constexpr std::string_view relayHeader = "검색 중계";
inline constexpr std::string_view address = "주소";
inline constexpr std::string_view signInServer = "로그인 서버";
inline constexpr std::string_view toolOrder = "도구 순서";
// toolsHintLead + the default tools joined with " → " + ".".
inline constexpr std::string_view toolsHintLead =
    "앞의 도구가 실패하면 다음 도구로 넘어갑니다(키가 거부되면 멈춤). 비우면 ";

inline constexpr std::string_view limitHeader = "세션 검색 한도";
inline constexpr std::string_view perSession = "세션마다";
inline constexpr std::string_view limitPlaceholder = "20";
// budgetNoteLead + the number and its particle 이/가 + budgetNoteTail.
inline constexpr std::string_view budgetNoteLead = "환경 변수 QUV_WEB_SEARCH_MAX_PER_SESSION=";
inline constexpr std::string_view budgetNoteTail = " 이 값보다 먼저입니다";
inline constexpr std::string_view limitHint =
    "한도를 다 쓰면 모델에게 모은 정보로 계속하라고 알립니다. 바꾸면 다음 실행부터 씁니다.";

inline constexpr std::string_view keyHeader = "키";
inline constexpr std::string_view keyInUse = "지금 쓰는 키";
inline constexpr std::string_view newKey = "새 키";
// The key rows of both pages.
inline constexpr std::string_view saveKey = "키링에 저장";
inline constexpr std::string_view forgetKey = "지우기";
inline constexpr std::string_view saveFailed = "키를 저장하지 못했습니다: ";

// The key footers; Brave's and Tavily's end with the page that gives a free key.
inline constexpr std::string_view braveFooter =
    "찾는 순서: 환경 변수 BRAVE_API_KEY → 키링 → 설정 파일 web_search.api_key. 무료 키: ";
inline constexpr std::string_view tavilyFooter =
    "찾는 순서: 환경 변수 TAVILY_API_KEY → 키링 → 설정 파일 web_search.api_key. 무료 키: ";
inline constexpr std::string_view relayFooter =
    "찾는 순서: 키링 → 설정 파일 web_search.api_key. 둘 다 없고 주소가 로그인 서버면 로그인 키를 씁니다(로그인 키는 "
    "다른 주소로 보내지 않습니다).";

}  // namespace quv::app::web_search_page_texts
