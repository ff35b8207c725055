// The Korean texts of schema findings, in one table: each message is its pieces in order, with the values
// between them.
#pragma once

#include <string_view>

namespace quv::workflow::JSchemaMessages {

inline constexpr std::string_view falseSchema = "false 스키마는 어떤 값도 받지 않는다";
// repr(v) typeIs names notA
inline constexpr std::string_view typeIs = "의 형식이 ";
inline constexpr std::string_view notA = "가 아니다";
// repr(v) enumIs repr(values) notA
inline constexpr std::string_view enumIs = "는 허용 값 ";
// repr(const) constMust repr(v) ")"
inline constexpr std::string_view constMust = "여야 한다 (값 ";
// requiredMissing strRepr(name) requiredAbsent
inline constexpr std::string_view requiredMissing = "필수 속성 ";
inline constexpr std::string_view requiredAbsent = "가 없다";
// notAllowed names
inline constexpr std::string_view notAllowed = "허용하지 않는 속성: ";
// itemsAre limit atLeastItems count itemsClose / atMostItems
inline constexpr std::string_view itemsAre = "항목이 ";
inline constexpr std::string_view atLeastItems = "개 이상이어야 한다 (";
inline constexpr std::string_view atMostItems = "개 이하여야 한다 (";
inline constexpr std::string_view itemsClose = "개)";
// repr(v) sameItems
inline constexpr std::string_view sameItems = "에 같은 항목이 있다";
// repr(v) isWord limit atLeastChars / atMostChars
inline constexpr std::string_view isWord = "는 ";
inline constexpr std::string_view atLeastChars = "자 이상이어야 한다";
inline constexpr std::string_view atMostChars = "자 이하여야 한다";
// repr(v) patternSubject strRepr(source) patternMismatch
inline constexpr std::string_view patternSubject = "가 ";
inline constexpr std::string_view patternMismatch = "에 맞지 않는다";
// repr(v) isWord repr(limit) atLeast / atMost
inline constexpr std::string_view atLeast = " 이상이어야 한다";
inline constexpr std::string_view atMost = " 이하여야 한다";
inline constexpr std::string_view anyOfNone = "anyOf의 어느 스키마에도 맞지 않는다";
inline constexpr std::string_view oneOfNone = "oneOf의 어느 스키마에도 맞지 않는다";
// oneOfMany n oneOfManyEnd
inline constexpr std::string_view oneOfMany = "oneOf의 스키마 ";
inline constexpr std::string_view oneOfManyEnd = "개에 맞는다 (하나여야 한다)";
inline constexpr std::string_view notMatched = "not 스키마에 맞으면 안 된다";

}  // namespace quv::workflow::JSchemaMessages
