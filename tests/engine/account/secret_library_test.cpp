#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/account/secret_library.h"

namespace quv {
namespace {

using ::testing::HasSubstr;

// The table takes every name from the one file, GIO's and GObject's through the libraries libsecret links: a
// name missing there would only show when the keyring is first reached, so the load refuses it up front.
TEST(SecretLibrary, LoadsWholeFromLibsecretAndRefusesAMissingLibraryOrOneWithoutIt) {
  const struct {
    const char* file;
    const char* why;
  } cases[] = {{"libquv-no-such-library.so.0", "libquv-no-such-library.so.0"}, {"libc.so.6", "no g_cancellable_"}};
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(SecretLibrary::load(c.file, why).has_value()) << c.file;
    EXPECT_THAT(why, HasSubstr(c.why)) << c.file;
  }
  std::string why;
  EXPECT_TRUE(SecretLibrary::load(SecretLibrary::fileName, why).has_value()) << why;
  EXPECT_NE(SecretLibrary::get(), nullptr);
}

}  // namespace
}  // namespace quv
