// The project folder of a workflow tool call: inside the session folder, links followed for the check but kept in
// the answer, and an existing folder.
#include <gtest/gtest.h>

#include "engine/workflow/tools/workflow_issue_tool.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

const std::string kOutside =
    " is outside the session folder — a workflow project outside it is worked on by the quv running in it; in a "
    "workgroup send that work to its member with WorkgroupSend";

TEST(WorkflowProjectDir, StaysInsideTheSessionFolder) {
  quv::test::TempDir root;
  const std::filesystem::path session = root.path() / "session";
  std::filesystem::create_directories(session / "p" / "sub");
  std::filesystem::create_directories(root.path() / "elsewhere");
  std::filesystem::create_directories(root.path() / "session-twin");
  root.write("session/file.txt", "x");
  std::filesystem::create_directory_symlink(root.path() / "elsewhere", session / "away");
  std::filesystem::create_directory_symlink(session / "p", session / "near");
  const std::string s = session.string();
  const struct {
    std::string dir;
    std::string result;  // the folder, "(none)", or the refusal
  } cases[] = {
      {"", "(none)"},
      {" \n\t", "(none)"},
      {"p", s + "/p"},
      {" ./p/sub/.. \n", s + "/p"},
      {".", s},
      {s + "/p/sub", s + "/p/sub"},
      {"near", s + "/near"},
      {"near/sub", s + "/near/sub"},
      {"away", "workflowsetup: dir \"away\"" + kOutside},
      {"../elsewhere", "workflowsetup: dir \"../elsewhere\"" + kOutside},
      {"../session-twin", "workflowsetup: dir \"../session-twin\"" + kOutside},
      {"/", "workflowsetup: dir \"/\"" + kOutside},
      {"missing", "workflowsetup: dir \"missing\" is not a folder"},
      {"file.txt", "workflowsetup: dir \"file.txt\" is not a folder"},
      {"a\"b", "workflowsetup: dir \"a\\\"b\" is not a folder"},
      {"../missing", "workflowsetup: dir \"../missing\"" + kOutside},
  };
  for (const auto& c : cases) {
    const auto folder = WorkflowIssueTool::projectDir(c.dir, session);
    const std::string got = !folder ? folder.error().message : *folder ? (*folder)->string() : "(none)";
    EXPECT_EQ(got, c.result) << c.dir;
  }
}

TEST(WorkflowProjectDir, ASessionFolderReachedThroughALinkHoldsItsOwnFolders) {
  quv::test::TempDir root;
  std::filesystem::create_directories(root.path() / "real" / "p");
  std::filesystem::create_directory_symlink(root.path() / "real", root.path() / "linked");
  const auto folder = WorkflowIssueTool::projectDir((root.path() / "real" / "p").string(), root.path() / "linked");
  ASSERT_TRUE(folder && *folder) << (folder ? "" : folder.error().message);
  EXPECT_EQ(**folder, root.path() / "real" / "p");
  const auto relative = WorkflowIssueTool::projectDir("p", root.path() / "linked/");
  ASSERT_TRUE(relative && *relative);
  EXPECT_EQ(**relative, root.path() / "linked" / "p");
}

}  // namespace
}  // namespace quv::workflow
