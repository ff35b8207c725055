#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/platform/gio_library.h"

namespace quv::app {
namespace {

using ::testing::HasSubstr;

// GObject's signal calls come through GIO's file, from the library it links.
TEST(GioLibrary, LoadsWholeFromGioAndRefusesALibraryWithoutIt) {
  std::string why;
  EXPECT_FALSE(GioLibrary::load("libc.so.6", why).has_value());
  EXPECT_THAT(why, HasSubstr("no g_network_monitor_"));
  why.clear();
  EXPECT_TRUE(GioLibrary::load(GioLibrary::fileName, why).has_value()) << why;
}

}  // namespace
}  // namespace quv::app
