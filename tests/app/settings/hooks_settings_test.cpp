// The hooks page over the real app model and real settings files (the user's, a trusted folder's local file
// and the managed file): the fixed event order, empty events left out, the matcher and the command, the
// problem of a value that does not parse, the managed note from the managed file only, and the reads on a
// new selection and on "다시 읽기" but not on a settings change.
#include "app/settings/hooks_settings.h"

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "app/model/mcp/mcp_model.h"
#include "app/settings/settings_form.h"
#include "core/settings/folder_trust.h"
#include "service_page_rig.h"

namespace quv::app {
namespace {

using Rig = ServicePageRig<HooksSettings>;

// The event blocks' titles, top to bottom.
std::vector<std::string> blocks(const HooksSettings& page) {
  std::vector<std::string> titles;
  for (const QWidget* child : page.hooksSection()->findChildren<QWidget*>()) {
    if (!child->objectName().startsWith(QStringLiteral("event:"))) continue;
    titles.push_back(child->findChild<QLabel*>(QStringLiteral("title"))->text().toStdString());
  }
  return titles;
}

// One hook line's matcher (empty when it shows none) and command.
using Hook = std::pair<std::string, std::string>;
Hook hook(const HooksSettings& page, std::string_view event, int index) {
  const auto* block = page.hooksSection()->findChild<QWidget*>(QString::fromUtf8("event:") + qtext(event));
  EXPECT_NE(block, nullptr) << event;
  if (block == nullptr) return {};
  const auto* line = block->findChild<QWidget*>(QStringLiteral("hook:%1").arg(index));
  EXPECT_NE(line, nullptr) << event << " " << index;
  if (line == nullptr) return {};
  const auto* matcher = line->findChild<QLabel*>(QStringLiteral("matcher"));
  const auto* command = line->findChild<QLabel*>(QStringLiteral("command"));
  EXPECT_EQ(command->textFormat(), Qt::PlainText);
  return {matcher ? matcher->text().toStdString() : "", command->text().toStdString()};
}

std::string header(const HooksSettings& page) { return page.hooksSection()->header().toStdString(); }

TEST(HooksPage, EventsInTheFixedOrderWithTheirMatchersAndCommands) {
  Rig rig;
  rig.writeSettings(R"({"hooks": {
      "Stop": [{"command": "say done"}],
      "SessionStart": [],
      "PreToolUse": [{"matcher": "", "command": "audit <b>all</b>"}, {"matcher": "Bash|Edit", "command": "check"}],
      "Notification": [{"matcher": "x", "command": "notify-send hi"}]}})");
  HooksSettings& page = rig.open();
  EXPECT_EQ(header(page), "Hooks (사용자·관리자 설정)");
  EXPECT_EQ(blocks(page), (std::vector<std::string>{"PreToolUse (2)", "Notification (1)", "Stop (1)"}));
  EXPECT_EQ(hook(page, "PreToolUse", 0), Hook("모든 도구", "audit <b>all</b>"));
  EXPECT_EQ(hook(page, "PreToolUse", 1), Hook("Bash|Edit", "check"));
  // Only the tool events show a matcher.
  EXPECT_EQ(hook(page, "Notification", 0), Hook("", "notify-send hi"));
  EXPECT_EQ(hook(page, "Stop", 0), Hook("", "say done"));
  // A command shows three lines at most.
  const auto* command = page.hooksSection()->findChild<QLabel*>(QStringLiteral("command"));
  EXPECT_TRUE(command->wordWrap());
  EXPECT_EQ(command->maximumHeight(), QFontMetrics(command->font()).lineSpacing() * 3);
  EXPECT_EQ(page.emptyLabel(), nullptr);
  EXPECT_EQ(page.problemLabel(), nullptr);
  EXPECT_EQ(page.managedNote(), nullptr);
}

TEST(HooksPage, NothingConfiguredAndAllEmptyListsDiffer) {
  {
    Rig rig;
    HooksSettings& page = rig.open();
    ASSERT_NE(page.emptyLabel(), nullptr);
    EXPECT_EQ(page.emptyLabel()->property("text").toString().toStdString(), "설정된 hook이 없습니다.");
    EXPECT_TRUE(blocks(page).empty());
  }
  Rig rig;
  rig.writeSettings(R"({"hooks": {"Stop": [], "PreToolUse": []}})");
  HooksSettings& page = rig.open();
  // An object whose every list is empty shows neither the empty line nor a block.
  EXPECT_TRUE(page.config().isEmpty());
  EXPECT_EQ(page.emptyLabel(), nullptr);
  EXPECT_EQ(page.problemLabel(), nullptr);
  EXPECT_TRUE(blocks(page).empty());
}

TEST(HooksPage, AValueThatDoesNotParseShowsTheReadersMessageAndNoHooks) {
  Rig rig;
  rig.writeSettings(R"({"hooks": {"Stop": [{"command": "a"}], "OnSave": [{"command": "b"}]}})");
  rig.writeManaged(R"({"allowManagedHooksOnly": false})");
  HooksSettings& page = rig.open();
  ASSERT_NE(page.problemLabel(), nullptr);
  EXPECT_EQ(page.problemLabel()->text().toStdString(),
            "hooks 설정이 잘못되어 실행하지 않습니다: hooks: unknown event \"OnSave\" (want one of PreToolUse, "
            "PostToolUse, UserPromptSubmit, Notification, Stop, SubagentStop, SessionStart, PreCompact)");
  EXPECT_EQ(page.problemLabel()->label()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(blocks(page).empty());
  EXPECT_EQ(page.emptyLabel(), nullptr);
}

TEST(HooksPage, TheManagedNoteComesFromTheManagedFileAlone) {
  struct Case {
    const char* user;
    const char* managed;  // nullptr: no managed file
    bool note;
  };
  const Case cases[] = {
      {R"({"allowManagedHooksOnly": true})", nullptr, false},
      {"{}", R"({"allowManagedHooksOnly": "true"})", false},
      {"{}", R"({"allowManagedHooksOnly": false})", false},
      {R"({"hooks": {"Stop": [{"command": "mine"}]}})",
       R"({"allowManagedHooksOnly": true, "hooks": {"Stop": [{"command": "org"}]}})", true},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.writeSettings(c.user);
    if (c.managed) rig.writeManaged(c.managed);
    HooksSettings& page = rig.open();
    EXPECT_EQ(page.managedOnly(), c.note) << c.user << " " << (c.managed ? c.managed : "-");
    EXPECT_EQ(page.managedNote() != nullptr, c.note) << c.user;
    if (c.note) {
      EXPECT_EQ(page.managedNote()->property("text").toString().toStdString(),
                "관리자 설정이 조직 hook만 실행하게 정했습니다(allowManagedHooksOnly).");
      // The merged settings keep the organisation's hooks alone.
      EXPECT_EQ(hook(page, "Stop", 0).second, "org");
    }
  }
  // A problem keeps the note.
  Rig rig;
  rig.writeManaged(R"({"allowManagedHooksOnly": true, "hooks": {"Nope": []}})");
  HooksSettings& page = rig.open();
  EXPECT_NE(page.problemLabel(), nullptr);
  EXPECT_NE(page.managedNote(), nullptr);
}

TEST(HooksPage, ReadsOnANewSelectionAndOnReadAgainButNotOnASettingsChange) {
  Rig rig;
  const auto project = rig.t->home.path() / "proj";
  std::filesystem::create_directories(project / ".quv");
  std::ofstream(project / ".quv" / "config.local.json") << R"({"hooks": {"PostToolUse": [{"command": "fmt"}]}})";
  ASSERT_TRUE(FolderTrust(rig.t->env.paths.dataRoot, rig.t->env.home).remember(project.string()));
  std::filesystem::create_directories(rig.t->home.path() / "other");
  // The user file's button opens it through the MCP topic, which keeps the settings file's operations.
  rig.moreTopics = [](AppModel& m, ModelTopics& topics) {
    topics.mcp = std::make_unique<MCPModels>(m, MCPOptions{.jitter = [] { return 0.5; }});
  };
  rig.make();
  rig.showSession("other", "m1");
  HooksSettings& page = rig.open();
  EXPECT_EQ(header(page), "Hooks — ~/other");
  EXPECT_TRUE(blocks(page).empty());

  rig.showSession("proj", "m1");
  pumpTurns(2);
  EXPECT_EQ(header(page), "Hooks — ~/proj");
  EXPECT_EQ(blocks(page), std::vector<std::string>{"PostToolUse (1)"});
  EXPECT_EQ(hook(page, "PostToolUse", 0), Hook("모든 도구", "fmt"));

  // A change of the files shows only once read again.
  const int reads = page.reads();
  rig.changeOutside(R"({"hooks": {"Stop": [{"command": "bye"}]}})");
  EXPECT_EQ(page.reads(), reads);
  EXPECT_EQ(blocks(page), std::vector<std::string>{"PostToolUse (1)"});
  QTest::mouseClick(page.reloadButton(), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_EQ(blocks(page), (std::vector<std::string>{"PostToolUse (1)", "Stop (1)"}));

  // The user file's button goes through the model, which makes no file over the one there and opens it.
  QTest::mouseClick(page.openFileButton(), Qt::LeftButton);
  pumpTurns(1);
  EXPECT_EQ(rig.readSettings(), R"({"hooks": {"Stop": [{"command": "bye"}]}})");
  ASSERT_EQ(rig.t->opener->urls.size(), 1u);
  EXPECT_EQ(rig.t->opener->urls[0], "file://" + (rig.t->env.paths.dataRoot / "settings.json").string());
}

}  // namespace
}  // namespace quv::app
