// The project folder of a workflow tool call: inside the session folder, links followed for the check and in
// the answer, and an existing folder; and the session's agent ID.
#include <gtest/gtest.h>

#include "engine/workflow/tools/workflow_issue_tool.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

// Starts with a blank because each case puts the quoted dir in front of it.
const std::string kOutside =
    " is outside the session folder — a workflow project outside it is worked on by the quv running in it; in a "
    "workgroup send that work to its member with WorkgroupSend";

TEST(WorkflowProjectDir, StaysInsideTheSessionFolder) {
  quv::test::TempDir root;
  const std::filesystem::path session = root.path() / "session";
  std::filesystem::create_directories(session / "p" / "sub");
  std::filesystem::create_directories(root.path() / "elsewhere");
  // Its path begins with the same letters as the session folder's. A check that compared plain
  // text prefixes would let it in; the comparison has to go by whole path parts.
  std::filesystem::create_directories(root.path() / "session-twin");
  root.write("session/file.txt", "x");
  std::filesystem::create_directory_symlink(root.path() / "elsewhere", session / "away");
  std::filesystem::create_directory_symlink(session / "p", session / "near");
  // Answers come back with links resolved ("near" becomes "p"), so these expected strings fit only
  // while the temp folder's own path holds no link.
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
      {"near", s + "/p"},
      {"near/sub", s + "/p/sub"},
      {"away", "workflowsetup: dir \"away\"" + kOutside},
      {"../elsewhere", "workflowsetup: dir \"../elsewhere\"" + kOutside},
      {"../session-twin", "workflowsetup: dir \"../session-twin\"" + kOutside},
      {"/", "workflowsetup: dir \"/\"" + kOutside},
      {"missing", "workflowsetup: dir \"missing\" is not a folder"},
      {"file.txt", "workflowsetup: dir \"file.txt\" is not a folder"},
      {"a\"b", "workflowsetup: dir \"a\\\"b\" is not a folder"},
      {"../missing", "workflowsetup: dir \"../missing\"" + kOutside},
  };
  // Blanks around a dir are trimmed, and nothing but blanks means no dir was given. Being outside
  // is checked before being a folder: "../missing" is refused as outside although it does not
  // exist, while "missing" is told that it is not a folder.
  for (const auto& c : cases) {
    const auto folder = WorkflowIssueTool::projectDir(c.dir, session);
    // The result has three outcomes: an error, a success without a folder, and a success with one.
    // Hence the two tests and the double dereference.
    const std::string got = !folder ? folder.error().message : *folder ? (*folder)->string() : "(none)";
    EXPECT_EQ(got, c.result) << c.dir;
  }
}

TEST(WorkflowProjectDir, TheAnswerIsTheCheckedFolderNotALinkThatMayMoveLater) {
  quv::test::TempDir root;
  const std::filesystem::path session = root.path() / "session";
  std::filesystem::create_directories(session / "p");
  std::filesystem::create_directories(root.path() / "elsewhere");
  std::filesystem::create_directory_symlink(session / "p", session / "near");
  const auto folder = WorkflowIssueTool::projectDir("near", session);
  // Both layers are checked, the call's success and the folder inside it, because the comparison
  // below unwraps both.
  ASSERT_TRUE(folder && *folder);
  // The link swapped to point outside after the check: the answer still names the folder that was checked.
  std::filesystem::remove(session / "near");
  std::filesystem::create_directory_symlink(root.path() / "elsewhere", session / "near");
  EXPECT_EQ(**folder, session / "p");
}

TEST(WorkflowProjectDir, ASessionFolderReachedThroughALinkHoldsItsOwnFolders) {
  quv::test::TempDir root;
  std::filesystem::create_directories(root.path() / "real" / "p");
  std::filesystem::create_directory_symlink(root.path() / "real", root.path() / "linked");
  // The dir is given by its real path and the session by a link. Unless the session side is
  // resolved too, "real/p" would not seem to lie under "linked".
  const auto folder = WorkflowIssueTool::projectDir((root.path() / "real" / "p").string(), root.path() / "linked");
  ASSERT_TRUE(folder && *folder) << (folder ? "" : folder.error().message);
  EXPECT_EQ(**folder, root.path() / "real" / "p");
  // The slash at the end gives the session path an empty last part, which must not upset the
  // comparison of parts.
  const auto relative = WorkflowIssueTool::projectDir("p", root.path() / "linked/");
  ASSERT_TRUE(relative && *relative);
  EXPECT_EQ(**relative, root.path() / "real" / "p");
}

TEST(WorkflowSessionAgent, LocalThenSharedConfiguration) {
  // Begins with a Korean particle, so the file name goes directly in front of it.
  const std::string kBad = "의 workflow.agent_id가 대문자·숫자 네 글자가 아니다";
  const struct {
    const char* local;   // nullptr: no file
    const char* shared;  // nullptr: no file
    std::string result;  // "id|source", or the error
  } cases[] = {
      {nullptr, nullptr, "|"},
      {R"({"workflow": {"agent_id": "AB12"}})", R"({"workflow": {"agent_id": "CD34"}})",
       "AB12|.quv/config.local.json (workflow.agent_id)"},
      {R"({"workflow": {"other": 1}})", R"({"workflow": {"agent_id": "AB12"}})",
       "AB12|.quv/config.json (workflow.agent_id)"},
      {R"({"workflow": "AB12"})", R"({"workflow": {"agent_id": "CD34"}})", "CD34|.quv/config.json (workflow.agent_id)"},
      {R"({"other": {}})", nullptr, "|"},
      {R"({"workflow": {"agent_id": "ab12"}})", R"({"workflow": {"agent_id": "CD34"}})", ".quv/config.local.json" + kBad},
      {R"({"workflow": {"agent_id": "ABC12"}})", nullptr, ".quv/config.local.json" + kBad},
      {R"({"workflow": {"agent_id": 1234}})", nullptr, ".quv/config.local.json" + kBad},
      {R"({"workflow": {"agent_id": "AB-1"}})", nullptr, ".quv/config.local.json" + kBad},
      {nullptr, R"({"workflow": {"agent_id": "AB1É"}})", ".quv/config.json" + kBad},
      {R"(["AB12"])", R"({"workflow": {"agent_id": "CD34"}})", ".quv/config.local.json가 JSON 객체가 아니다"},
      {R"({"workflow": )", nullptr, ".quv/config.local.json가 JSON 객체가 아니다"},
  };
  for (const auto& c : cases) {
    quv::test::TempDir dir;
    // A null pointer leaves the file out altogether, which is not the same case as a file with
    // broken content.
    if (c.local != nullptr) dir.write(".quv/config.local.json", c.local);
    if (c.shared != nullptr) dir.write(".quv/config.json", c.shared);
    const auto agent = WorkflowIssueTool::sessionAgent(dir.path());
    EXPECT_EQ(agent ? agent->id + "|" + agent->source : agent.error().message, c.result)
        << (c.local ? c.local : "-") << " " << (c.shared ? c.shared : "-");
  }
  // A folder where the file should be cannot be read.
  quv::test::TempDir dir;
  std::filesystem::create_directories(dir.path() / ".quv/config.local.json");
  // A file that cannot be read has its own message, apart from the one for content that is no JSON
  // object, and it does not count as a missing file.
  EXPECT_EQ(WorkflowIssueTool::sessionAgent(dir.path()).error().message, ".quv/config.local.json를 읽지 못했다");
}

}  // namespace
}  // namespace quv::workflow
