// The texts of a direct request another session on this computer delivered over the local bus: the prompt
// the local session runs and the one-line notices the transcript shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/dispatch/dispatch_records.h"

namespace quv::direct_run_text {

// The runs the limiter allows one sender within ten minutes, as the notice names them.
inline constexpr std::int64_t limit = 20;

std::string off();
std::string running(std::string_view from, std::int64_t run);
std::string unsignedRequest(std::string_view id);
std::string limited(std::string_view from);
std::string notVerified(std::string_view id);
// The send of an admitted request into an idle session was refused.
std::string notRun(std::string_view id);
// The request block, then the instruction to answer the sender once with a reply.
std::string prompt(const DispatchMessage& message);

}  // namespace quv::direct_run_text
