// Running a shell command in a folder from an init test, failing the test when it does not succeed, and the
// commit command of those tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/command_output.h"
#include "support/git_answer.h"

namespace quv::workflow::init_test {

inline void shellIn(const std::filesystem::path& folder, const std::string& command) {
  int status = 0;
  const std::string out =
      test::commandOutput("cd " + test::shellQuoted(folder.string()) + " && " + command + " 2>&1", &status);
  ASSERT_EQ(status, 0) << command << "\n" << out;
}

inline constexpr char kCommit[] = "git -c user.name=t -c user.email=t@example.com commit -q";

}  // namespace quv::workflow::init_test
