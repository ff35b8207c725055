// Driving the main thread's event loop from a test: turns until a condition holds (bounded generously in real
// time, so a loaded machine does not fail the test), or a number of turns.
#pragma once

#include <chrono>
#include <functional>

namespace quv::test {

// Processes events until `done()` holds; false when `patience` passed first.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = std::chrono::seconds(30));
// Processes whatever is queued now, `turns` times.
void pumpTurns(int turns = 1);

}  // namespace quv::test
