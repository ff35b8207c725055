#include "engine/account/background.h"

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace quv::background {

void run(std::function<void()> work) {
  std::thread([work = std::move(work)] {
    // Like a utility-priority queue: behind interactive work, ahead of nothing in particular.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    work();
  }).detach();
}

}  // namespace quv::background
