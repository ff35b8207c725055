// FontWarmup: fontconfig's set-up (reading its configuration files and mapping the font caches, the largest
// part of the app's first font) done on a thread of its own from the start of the program, while the toolkit
// connects to the display. The toolkit's font database finds fontconfig ready; wait() before the first font.
#pragma once

#include <memory>
#include <thread>

namespace quv::app {

class FontWarmup {
 public:
  static std::unique_ptr<FontWarmup> start();
  ~FontWarmup();
  FontWarmup(const FontWarmup&) = delete;
  FontWarmup& operator=(const FontWarmup&) = delete;

  // Returns once fontconfig is set up (at once after the first call). Whether it could load its
  // configuration or not, the toolkit later asks it the same way.
  void wait();

 private:
  FontWarmup() = default;

  std::thread thread_;
};

}  // namespace quv::app
