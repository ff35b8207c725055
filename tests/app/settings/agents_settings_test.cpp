// The agents page over the real app model and definition files in temporary folders: the session folder's
// definition winning over the user's, a "general-purpose" file in place of the built-in row, a malformed file,
// the header and buttons with and without a selected session, the reads on a new selection and on "다시
// 읽기", and the folder buttons, which make a missing folder and hand it to the opener without reading again.
#include "app/settings/agents_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "app/settings/settings_form.h"
#include "core/settings/folder_trust.h"
#include "service_page_rig.h"

namespace quv::app {
namespace {

using Rig = ServicePageRig<AgentsSettings>;

// Makes the folder first, because ofstream does not create directories. The temporary stream
// closes at the end of the statement, so the text is on disk when a page reads it.
void define(const std::filesystem::path& folder, const std::string& file, const std::string& text) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / file) << text;
}

// Builds a definition with its header between dashed lines. Without tools the whole line is left
// out, and the page then says that the default tools apply.
std::string agent(const std::string& name, const std::string& description, const std::string& tools = "") {
  return "---\nname: " + name + "\ndescription: " + description + (tools.empty() ? "" : "\ntools: " + tools) +
         "\n---\nYou help.\n";
}

// One row as the user sees it, so tests can compare whole rows.
struct Row {
  std::string name, description, tools, file;
  friend bool operator==(const Row&, const Row&) = default;
};
// Lets GoogleTest print a readable row when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.name << " | " << row.description << " | " << row.tools << " | " << row.file;
}

std::vector<Row> rows(const AgentsSettings& page) {
  std::vector<Row> out;
  for (const QWidget* row : page.rows()) {
    const auto text = [row](const char* name) {
      // The labels are found by object name, so these four names are a contract with the page.
      const auto* label = row->findChild<QLabel*>(QString::fromLatin1(name));
      // Definition files supply this text, so it must show literally: a description with an "<i>"
      // tag appears with the tag.
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
      return label->text().toStdString();
    };
    out.push_back({text("name"), text("description"), text("tools"), text("file")});
  }
  return out;
}

std::string header(const AgentsSettings& page) { return page.agentsSection()->header().toStdString(); }

// Keeps the two sources apart: the user's definitions under the data folder, and the session's
// under a project in the temporary home.
struct ProjectRig : Rig {
  std::filesystem::path user() const { return t->env.paths.dataRoot / "agents"; }
  std::filesystem::path project() const { return t->home.path() / "proj"; }
  // A trusted folder with a session shown.
  void showProject() {
    std::filesystem::create_directories(project());
    // Trust is recorded before make(), so the folder is trusted when its session is shown. A
    // failed ASSERT returns from this function only, hence the ASSERT_NO_FATAL_FAILURE around the
    // calls.
    ASSERT_TRUE(FolderTrust(t->env.paths.dataRoot, t->env.home).remember(project().string()));
    make();
    showSession("proj", "m1");
  }
};

TEST(AgentsPage, TheSessionFoldersDefinitionWinsAndTheBuiltinRowFillsIn) {
  ProjectRig rig;
  define(rig.user(), "review.md", agent("reviewer", "user's <i>reviewer</i>", "Read, Grep"));
  define(rig.user(), "tester.md", agent("tester", "runs the tests"));
  // The file names differ, so the match goes by the name inside the file. The winner replaces the
  // other as a whole: the row shows Read and nothing of the user's Grep.
  define(rig.project() / ".quv" / "agents", "r.md", agent("reviewer", "project reviewer", "Read"));
  ASSERT_NO_FATAL_FAILURE(rig.showProject());
  AgentsSettings& page = rig.open();
  EXPECT_EQ(header(page), "하위 에이전트 — ~/proj");
  const std::vector<Row> got = rows(page);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, "general-purpose");
  EXPECT_EQ(got[0].tools, "도구: 기본 도구 전부");
  EXPECT_EQ(got[0].file, "내장 (같은 이름의 정의 파일이 대신함)");
  EXPECT_EQ(got[1], (Row{"reviewer", "project reviewer", "도구: Read", "~/proj/.quv/agents/r.md"}));
  EXPECT_EQ(got[2].name, "tester");
  EXPECT_EQ(got[2].tools, "도구: 기본 도구 전부");
  EXPECT_NE(page.openSessionButton(), nullptr);
  EXPECT_EQ(page.problemLabel(), nullptr);
}

TEST(AgentsPage, AGeneralPurposeFileTakesTheBuiltinsPlaceAndAMalformedFileLeavesTheBuiltinAlone) {
  {
    ProjectRig rig;
    define(rig.user(), "gp.md", agent("general-purpose", "mine", "Bash"));
    define(rig.user(), "a.md", agent("alpha", "first"));
    AgentsSettings& page = rig.open();
    const std::vector<Row> got = rows(page);
    ASSERT_EQ(got.size(), 2u);
    // "alpha" comes before "general-purpose", so that row has no fixed place at the top.
    EXPECT_EQ(got[0].name, "alpha");
    EXPECT_EQ(got[1].name, "general-purpose");
    EXPECT_EQ(got[1].tools, "도구: Bash");
    EXPECT_NE(got[1].file, "내장 (같은 이름의 정의 파일이 대신함)");
  }
  ProjectRig rig;
  // The unclosed bracket makes the header invalid YAML.
  define(rig.user(), "broken.md", "---\nname: [unclosed\n");
  AgentsSettings& page = rig.open();
  ASSERT_NE(page.problemLabel(), nullptr);
  EXPECT_TRUE(page.problemLabel()->text().startsWith(
      QStringLiteral("하위 에이전트 정의 파일을 쓰지 않았습니다(내장 general-purpose만 씁니다): ")))
      << page.problemLabel()->text().toStdString();
  // Text longer than the prefix means that a reason follows it; its wording is left open.
  EXPECT_GT(page.problemLabel()->text().size(),
            qtext("하위 에이전트 정의 파일을 쓰지 않았습니다(내장 general-purpose만 씁니다): ").size());
  const std::vector<Row> got = rows(page);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "general-purpose");
}

TEST(AgentsPage, WithoutASessionOnlyTheUsersDefinitionsAndNoSessionButton) {
  ProjectRig rig;
  define(rig.user(), "t.md", agent("tester", "runs the tests"));
  AgentsSettings& page = rig.open();
  EXPECT_EQ(header(page), "하위 에이전트 (사용자 정의만)");
  // The tester and the built-in row.
  EXPECT_EQ(rows(page).size(), 2u);
  EXPECT_EQ(page.openSessionButton(), nullptr);
  EXPECT_EQ(page.emptyLabel(), nullptr);
}

TEST(AgentsPage, TheFolderButtonsMakeTheFolderAndOpenItWithoutReadingAgain) {
  ProjectRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.showProject());
  AgentsSettings& page = rig.open();
  // The folder must not exist yet, or the click below would not show that the button makes it.
  ASSERT_FALSE(std::filesystem::exists(rig.user()));
  const int reads = page.reads();
  // Added after the page has read the folder, so it would give a second row if a folder button
  // caused another read.
  define(rig.project() / ".quv" / "agents", "n.md", agent("newcomer", "new"));

  QTest::mouseClick(page.openUserButton(), Qt::LeftButton);
  pumpTurns(1);
  struct stat made {};
  ASSERT_EQ(::stat(rig.user().c_str(), &made), 0);
  // The mask keeps the permission bits: only the owner may enter the folder.
  EXPECT_EQ(made.st_mode & 0777, 0700u);
  ASSERT_EQ(rig.t->opener->urls.size(), 1u);
  EXPECT_EQ(rig.t->opener->urls[0], "file://" + rig.user().string());

  // Removes both levels, so the button has to make the whole path again. It also takes the
  // newcomer away before the reload further down.
  std::filesystem::remove_all(rig.project() / ".quv");
  QTest::mouseClick(page.openSessionButton(), Qt::LeftButton);
  pumpTurns(1);
  EXPECT_TRUE(std::filesystem::is_directory(rig.project() / ".quv" / "agents"));
  ASSERT_EQ(rig.t->opener->urls.size(), 2u);
  EXPECT_EQ(rig.t->opener->urls[1], "file://" + (rig.project() / ".quv" / "agents").string());
  EXPECT_EQ(page.reads(), reads);
  EXPECT_EQ(rows(page).size(), 1u);

  // A file added shows after "다시 읽기"; another selection reads the other folder.
  define(rig.user(), "u.md", agent("helper", "helps"));
  // The second row is the helper's, beside the built-in one.
  QTest::mouseClick(page.reloadButton(), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_EQ(rows(page).size(), 2u);
  // No click on the reload button here: the new selection alone has to make the page read again.
  rig.showSession("elsewhere", "m1");
  pumpTurns(2);
  EXPECT_EQ(header(page), "하위 에이전트 — ~/elsewhere");
}

}  // namespace
}  // namespace quv::app
