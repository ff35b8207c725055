// Ending a worker thread that its own callbacks may end: joined from any other thread, let go (detached) when
// the thread ends itself, which it then does on its own right after.
#pragma once

#include <stop_token>
#include <thread>
#include <utility>

namespace quv {

inline void endThread(std::thread& thread) {
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
  } else {
    thread.join();
  }
}

// A thread with its own stop source, ended by end(): stop requested, then endThread.
struct StoppableThread {
  std::stop_source stop;
  std::thread thread;

  template <class F>
  explicit StoppableThread(F&& body) : thread(std::forward<F>(body), stop.get_token()) {}
  StoppableThread(StoppableThread&&) = default;
  StoppableThread& operator=(StoppableThread&&) = default;
  ~StoppableThread() { end(); }

  void end() {
    stop.request_stop();
    endThread(thread);
  }
};

}  // namespace quv
