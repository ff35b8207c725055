// The login screen's rules: which sign-in choices it offers, how a failed sign-in is classified and which
// message key it shows, the first line of an error text; and the gate that keeps the rest of the app
// closed without an account.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/account/account_failure.h"

namespace quv {

enum class LoginChip { personal, organization, development };

namespace login_chip {
inline constexpr std::array<LoginChip, 3> allCases{LoginChip::personal, LoginChip::organization,
                                                   LoginChip::development};
std::string_view rawValue(LoginChip chip);
}  // namespace login_chip

namespace login_screen {

// The width range of the login card, in points.
inline constexpr int cardWidthMin = 360;
inline constexpr int cardWidthMax = 400;

enum class ErrorKind { generic, network, unreachable, cancelled };
inline constexpr std::array<ErrorKind, 4> allErrorKinds{ErrorKind::generic, ErrorKind::network,
                                                        ErrorKind::unreachable, ErrorKind::cancelled};
std::string_view rawValue(ErrorKind kind);
// "common.login.error." and the raw value: the message key of the failed sign-in state.
std::string key(ErrorKind kind);

// The organisation chip, else the personal one, else none; the development chip after it in a development
// build.
std::vector<LoginChip> chips(bool hasOrganization, bool hasPersonal, bool isDevelopmentBuild);
// Cancelled for a cancellation (ours or the user's refusal of the device sign-in); network for a transfer
// broken mid-transfer; unreachable for any other transfer failure and for an unreachable server;
// generic for the rest.
ErrorKind errorKind(const AccountFailure& error);
// The first non-empty piece of the text split at line breaks (LF, CR, CR LF, VT, FF, NEL, U+2028, U+2029),
// trimmed; nothing when the text is absent or that piece is blank.
std::optional<std::string> errorLine(const std::optional<std::string>& text);

}  // namespace login_screen

namespace sign_in_text {
// Shown beside the one-time code of a device sign-in.
inline constexpr std::string_view codeWarning =
    "이 코드는 지금 이 앱에서 시작한 로그인에만 씁니다. 내가 시작한 로그인이 아니면 입력하지 말고, 이 코드를 다른 "
    "사람에게 알려 주지 마세요.";
}  // namespace sign_in_text

namespace login_gate {
// Without an account neither the main navigation nor the settings window is available.
inline bool allowsNavigation(bool hasAccount) { return hasAccount; }
inline bool allowsSettings(bool hasAccount) { return hasAccount; }
}  // namespace login_gate

}  // namespace quv
