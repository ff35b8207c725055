// Background passes of the secret-store wrappers: a detached thread at lowered priority, so a slow
// Secret Service call never holds up the caller. The work owns whatever it captures (the wrappers give
// it a shared pointer to themselves).
#pragma once

#include <functional>

namespace quv::background {

void run(std::function<void()> work);

}  // namespace quv::background
