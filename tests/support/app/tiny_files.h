// While one lives, this process can write no file beyond one byte (SIGXFSZ ignored, so the write fails with
// EFBIG): a settings write fails even as root, while reads go on.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace quv::test {

class TinyFiles {
 public:
  TinyFiles() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved_;
    tiny.rlim_cur = 1;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~TinyFiles() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldSignal_);
  }
  TinyFiles(const TinyFiles&) = delete;
  TinyFiles& operator=(const TinyFiles&) = delete;

 private:
  rlimit saved_{};
  void (*oldSignal_)(int) = nullptr;
};

}  // namespace quv::test
