/*
 * Turns a setting or a provider's own limit into the idle seconds of a stream, and the error of a
 * cut stream into its message, kind and retry notice. Both readers of an error look for a
 * StreamCut inside its provider error and give nothing without one. No state is kept between
 * calls.
 */
#include "engine/stream/stream_idle.h"

#include <cmath>

#include <fmt/format.h>

namespace quv::stream_idle {

double secondsFromSetting(const std::optional<JSONValue>& setting) {
  if (!setting) return defaultSeconds;
  const double* n = setting->asNumber();
  if (!n || !std::isfinite(*n) || *n < 0 || *n > maxSeconds) return defaultSeconds;
  // A fraction below one becomes 0, which switches the watch off: 0.9 gives 0, 90.7 gives 90.
  return std::trunc(*n);
}

double normalized(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

// Only a missing limit takes the default; an own limit of 0 stays 0 and keeps the watch off.
double limitFor(std::optional<double> own) { return normalized(own.value_or(defaultSeconds)); }

std::string durationText(double seconds) {
  double rounded = std::isfinite(seconds) ? std::round(seconds) : 0;
  if (rounded < 1) rounded = 0;
  // The cap keeps the cast within the range of long long. 3661.4 rounds to 3661 and gives
  // "1h1m1s".
  const auto total = static_cast<long long>(std::min(rounded, 9.0e15));
  const long long h = total / 3600, m = total % 3600 / 60, s = total % 60;
  if (total >= 3600) return fmt::format("{}h{}m{}s", h, m, s);
  if (total >= 60) return fmt::format("{}m{}s", m, s);
  return fmt::format("{}s", s);
}

std::optional<std::string> text(const ModelError& error) {
  const ProviderError* p = error.provider();
  if (!p) return std::nullopt;
  const auto* cut = std::get_if<ProviderError::StreamCut>(&p->value);
  if (!cut) return std::nullopt;
  if (cut->end == StreamEnd::idleTimeout) {
    return "provider: " + cut->model + ": the model's reply stalled: the stream sent nothing for " +
           durationText(cut->idleSeconds);
  }
  return "provider: " + cut->model + ": the model's reply was cut off: the stream closed before its end signal";
}

std::optional<StreamEnd> kind(const ModelError& error) {
  const ProviderError* p = error.provider();
  if (!p) return std::nullopt;
  const auto* cut = std::get_if<ProviderError::StreamCut>(&p->value);
  if (!cut) return std::nullopt;
  return cut->end;
}

std::string retryNotice(std::string_view kindText) {
  return kindText == "idle_timeout" ? "모델 응답이 멈춰 다시 요청합니다" : "모델 응답이 중간에 끊겨 다시 요청합니다";
}

}  // namespace quv::stream_idle
