#include "app/platform/launch_warmup.h"

#include <fontconfig/fontconfig.h>

#include "app/platform/gio_library.h"
#include "engine/account/secret_library.h"

namespace quv::app {

std::unique_ptr<LaunchWarmup> LaunchWarmup::start() {
  std::unique_ptr<LaunchWarmup> warmup(new LaunchWarmup);
  std::promise<void> fonts;
  warmup->fonts_ = fonts.get_future();
  warmup->thread_ = std::thread([fonts = std::move(fonts)]() mutable {
    // FcInit is the call the toolkit makes itself; a second call finds the configuration in place.
    (void)FcInit();
    fonts.set_value();
    // Each is loaded once per process: the threads that need them find them loaded (or are told once that
    // they cannot be).
    (void)SecretLibrary::get();
    (void)GioLibrary::get();
  });
  return warmup;
}

void LaunchWarmup::waitForFonts() {
  if (fonts_.valid()) fonts_.wait();
}

LaunchWarmup::~LaunchWarmup() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace quv::app
