/*
 * Builds and destroys the topic's state where InputHistory is complete, as deleting its unique_ptr
 * requires.
 */
#include "app/model/sessions/state/sessions_runs.h"

#include "core/composer/input_history.h"

namespace quv::app {

SessionsAndRuns::SessionsAndRuns(std::string openToken) : openToken(std::move(openToken)) {}

SessionsAndRuns::~SessionsAndRuns() = default;

}  // namespace quv::app
