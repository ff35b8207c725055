// The telemetry settings: where a run's trace goes (TelemetryRoute: the product's relay, a Langfuse server
// with the user's keys, or nowhere, with a problem text when the set-up is broken), LangfuseKeys, which
// finds the two Langfuse keys (environment variable, then the secret store), the user identity traces
// carry, and the notice a personal account is shown once.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/settings/loaded_settings.h"
#include "engine/account/secret_store.h"
#include "engine/proc/process_spawn.h"
#include "engine/telemetry/telemetry_config.h"
#include "engine/telemetry/trace_options.h"

namespace quv {

class LangfuseKeys {
 public:
  enum class Kind { publicKey, secretKey };
  static constexpr std::array<Kind, 2> allCases{Kind::publicKey, Kind::secretKey};
  // "public", "secret".
  static std::string_view rawValue(Kind kind);
  static std::optional<Kind> fromRaw(std::string_view text);
  // 공개 키, 비밀 키.
  static std::string_view label(Kind kind);
  // "langfuse-" and the raw value.
  static std::string secretName(Kind kind);
  // The config's variable for the kind.
  static const std::string& variable(Kind kind, const TelemetryConfig& config);

  LangfuseKeys(std::shared_ptr<SecretStore> store, Environment environment)
      : store_(std::move(store)), environment_(std::move(environment)) {}

  // The stored key; a failing store, no entry, bytes that are not UTF-8 and an empty text give nothing.
  std::optional<std::string> stored(Kind kind) const;
  // Stores the key trimmed of white space and line breaks; the store's failure is passed on.
  SecretResult<void> store(std::string_view key, Kind kind) const;
  SecretResult<void> forget(Kind kind) const;
  // The kind's variable when set and not empty, else the stored key.
  std::optional<std::string> key(Kind kind, const TelemetryConfig& config) const;
  // "환경 변수 <name>", "키링" or "없음", in key()'s order.
  std::string label(Kind kind, const TelemetryConfig& config) const;

 private:
  std::optional<std::string> fromEnvironment(Kind kind, const TelemetryConfig& config) const;

  std::shared_ptr<SecretStore> store_;
  Environment environment_;
};

struct TelemetryRoute {
  struct Langfuse {
    std::string host;
    std::string publicKey;
    std::string secretKey;
    TelemetryConfig config;
    friend bool operator==(const Langfuse&, const Langfuse&) = default;
  };
  struct Off {
    std::optional<std::string> problem;  // nothing when telemetry is simply off
    friend bool operator==(const Off&, const Off&) = default;
  };
  struct Relay {
    friend bool operator==(const Relay&, const Relay&) = default;
  };

  std::variant<Off, Langfuse, Relay> value;

  static constexpr std::string_view badHost = "telemetry.langfuse.host가 http(s) 주소가 아닙니다";
  static constexpr std::string_view hostInClear =
      "telemetry.langfuse.host가 다른 컴퓨터의 http 주소라서 키가 암호화 없이 전송됩니다. https 주소를 쓰세요";
  static constexpr std::string_view missingKeys = "Langfuse 키가 없습니다: ";

  // The route of a run: `serverID` is the signed-in server's id (nothing when nobody is signed in).
  static TelemetryRoute resolve(const std::optional<std::string>& serverID, const LoadedSettings& settings,
                                const LangfuseKeys& keys);
  // "Langfuse", "" or "quv-api".
  std::string_view label() const;

  friend bool operator==(const TelemetryRoute&, const TelemetryRoute&) = default;
};

namespace telemetry_identity {

// The longest git may take to answer.
inline constexpr std::chrono::seconds gitTimeout{5};

// git's "config user.email" in the folder (safe git environment), trimmed: nothing when there is no git,
// it cannot start, fails, prints nothing or does not end within `timeout` (its group is then killed).
std::optional<std::string> gitEmail(const std::optional<std::string>& git, const std::filesystem::path& folder,
                                    std::chrono::milliseconds timeout = gitTimeout,
                                    const std::optional<Environment>& environment = std::nullopt);
// The trace identity for the config's mode, from the git e-mail, the login name and the host name.
TraceIdentity resolve(const TelemetryConfig& config, const std::optional<std::string>& gitEmail);
// The machine's name; nothing when the call fails or gives an empty name.
std::optional<std::string> hostName();
// The effective user's login name from the user database; nothing when it has none.
std::optional<std::string> loginName();

}  // namespace telemetry_identity

namespace telemetry_text {
// The user-defaults key that marks the notice as shown.
inline constexpr std::string_view personalNoticeKey = "quv.telemetry.personalNotice";
inline constexpr std::string_view personalNotice =
    "사용 기록: 개인 계정으로 로그인하면 사용 기록(모델·토큰 수·시간·도구 이름, 프롬프트와 도구 출력 본문 포함)을 "
    "quv 서비스(quv-api)로 보냅니다. 서버의 기본 설정은 본문을 버리고 모델·토큰 수·시간·도구 이름·계정 이름만 "
    "남깁니다. 끄려면 설정의 사용 기록 탭에서 \"quv 서비스로 보내기\"를 끄거나 settings.json에 \"telemetry\": "
    "false를 두세요.";
}  // namespace telemetry_text

}  // namespace quv
