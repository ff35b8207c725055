// StreamIdle: the idle limit of model streams and the texts for a cut stream. The limit is chosen per
// run (from the setting "stream.idleSeconds") and handed to the providers of that run, so two runs with
// different settings never overwrite each other's limit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/model_error.h"
#include "engine/foundation/stream_end.h"
#include "engine/json/json_value.h"

namespace quv::stream_idle {

inline constexpr double defaultSeconds = 180.0;
inline constexpr double maxSeconds = 86'400.0;

// The setting's value as a limit: a number from 0 to 86,400 truncated to whole seconds; anything else
// (missing, not a number, out of range, infinite, NaN) gives 180.
double secondsFromSetting(const std::optional<JSONValue>& setting);
// A limit as the watch takes it: positive finite values stay, everything else is 0 (watch off).
double normalized(double seconds);
// The limit of a provider's stream: its own limit when it has one, else the default.
double limitFor(std::optional<double> own);

// Seconds as "1h1m1s", "1m30s" or "45s" (rounded to whole seconds, halves away from zero).
std::string durationText(double seconds);
// The English message of a cut stream; nothing for every other error.
std::optional<std::string> text(const ModelError& error);
// The kind of a cut stream; nothing for every other error.
std::optional<StreamEnd> kind(const ModelError& error);
// The notice shown when a cut model call is asked again, by the kind's raw text.
std::string retryNotice(std::string_view kindText);

}  // namespace quv::stream_idle
