#include "app/platform/font_warmup.h"

#include <fontconfig/fontconfig.h>

namespace quv::app {

std::unique_ptr<FontWarmup> FontWarmup::start() {
  std::unique_ptr<FontWarmup> warmup(new FontWarmup);
  // FcInit is the call the toolkit makes itself; a second call finds the configuration in place.
  warmup->thread_ = std::thread([] { (void)FcInit(); });
  return warmup;
}

void FontWarmup::wait() {
  if (thread_.joinable()) thread_.join();
}

FontWarmup::~FontWarmup() { wait(); }

}  // namespace quv::app
