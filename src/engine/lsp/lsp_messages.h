// The texts of the language-server area: why a server did not start, and why a language's diagnostics
// stopped. They reach the model's logs and the user's notices as they stand.
#pragma once

#include <string>
#include <string_view>

namespace quv::lsp_messages {

inline constexpr std::string_view clientClosed = "client closed";

// A time limit as "10s" when whole, else with one decimal ("0.3s"), whatever the locale.
std::string limit(double seconds);

// Start failures of one server; `command` is the server's command.
std::string failedToInitialize(std::string_view command, std::string_view error);
std::string exitedBeforeInitialize(std::string_view command, std::string_view stderrText);
std::string handshakeTimedOut(std::string_view command, double seconds);
std::string handshakeCancelled(std::string_view command);
std::string startWriteFailed(std::string_view command, std::string_view error);

// Why a language's diagnostics are off for the rest of the service's life.
std::string notFound(std::string_view command, std::string_view language);
std::string failedToStart(std::string_view language, std::string_view error);
std::string exited(std::string_view language);
std::string streamFailed(std::string_view language, std::string_view error);

}  // namespace quv::lsp_messages
