// LaunchWarmup: work the launch needs soon done on a thread of its own from the start of the program, while
// the toolkit connects to the display. First fontconfig's set-up (reading its configuration files and mapping
// the font caches, the largest part of the app's first font): the toolkit's font database finds fontconfig
// ready; waitForFonts() before the first font. Then the libraries that threads of the launch load when they first
// reach the keyring and the network monitor (libsecret, GIO): loaded here, their loading no longer holds the
// loader's lock while the main thread loads the toolkit's plugins for the first frame.
#pragma once

#include <future>
#include <memory>
#include <thread>

namespace quv::app {

class LaunchWarmup {
 public:
  static std::unique_ptr<LaunchWarmup> start();
  ~LaunchWarmup();
  LaunchWarmup(const LaunchWarmup&) = delete;
  LaunchWarmup& operator=(const LaunchWarmup&) = delete;

  // Returns once fontconfig is set up (at once after the first call), without waiting for the libraries.
  // Whether fontconfig could load its configuration or not, the toolkit later asks it the same way.
  void waitForFonts();

 private:
  LaunchWarmup() = default;

  std::future<void> fonts_;
  std::thread thread_;
};

}  // namespace quv::app
