/*
 * Checks how a subagent definition is read from text, how folders of definition files merge into
 * one list, and how the turn limit helpers pick a limit and word their messages. The parse test
 * feeds literal texts to SubagentDefinition::parse, while the load tests write real files into
 * temporary directories and read them back through loadDir and load. Both levels share the message
 * constants and badTurns, so a parser message must come back unchanged behind the file's path when
 * loading fails. Messages are compared whole, so rewording one in the engine breaks these tests.
 */
#include "engine/goals/subagent_definition.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/goals/subagent_turn_limit.h"
#include "support/temp_dir.h"

namespace quv::goals {
namespace {

namespace fs = std::filesystem;
const std::string missingFront = "missing frontmatter (file must start with ---)";
const std::string unterminated = "unterminated frontmatter (want a closing --- line)";
const std::string noDescription = "missing required frontmatter key: description";
// The quoted value is the trimmed one: the row with "maxTurns:  ten " expects "ten" without its
// spaces.
std::string badTurns(const std::string& value) {
  return "invalid maxTurns \"" + value + "\" (want a whole number of 0 or more; 0 = default)";
}

// The empty string before maxTurns fills the file member, because parse receives a text and a
// fallback name but no path.
SubagentDefinition def(std::string name, std::string description, std::vector<std::string> tools = {},
                       std::string system = "", std::int64_t maxTurns = 0) {
  return {std::move(name), std::move(description), std::move(tools), std::move(system), "", maxTurns};
}

TEST(SubagentDefinitionParse, FileTextsAndWhatTheyGive) {
  struct Row {
    std::string name;
    std::string text;
    std::variant<SubagentDefinition, std::string> want;  // a definition or the error message
  };
  const std::vector<Row> rows = {
      {"plain", "---\ndescription: d\n---\nbody\n", def("file", "d", {}, "body")},
      {"closing line without a line break", "---\ndescription: d\n---", unterminated},
      {"empty front matter", "---\n---\nbody", unterminated},
      {"byte-order mark", "\xEF\xBB\xBF---\ndescription: d\n---\n", missingFront},
      {"blank line first", "\n---\ndescription: d\n---\n", missingFront},
      {"space first", " ---\ndescription: d\n---\n", missingFront},
      {"CR LF", "---\r\nname: n\r\ndescription: d\r\n---\r\nline one\r\nline two\r\n",
       def("n", "d", {}, "line one\nline two")},
      {"a lone CR stays", "---\ndescription: a\rb\n---\n", def("file", "a\rb")},
      {"empty name keeps the file name; spaces and tabs around values go",
       "---\nname:\ndescription: \t d \u3000\n---\n", def("file", "d")},
      {"name trimmed", "---\nname:  \treviewer  \ndescription: d\n---\n", def("reviewer", "d")},
      {"the last description counts", "---\ndescription: first\ndescription: second\n---\n", def("file", "second")},
      {"an empty last description", "---\ndescription: first\ndescription:\n---\n", noDescription},
      {"no description", "---\nname: n\n---\nbody", noDescription},
      {"tools with empty pieces", "---\ndescription: d\ntools: Read, ,Grep,\n---\n",
       def("file", "d", {"Read", "Grep"})},
      {"empty tools", "---\ndescription: d\ntools: Read\ntools:\n---\n", def("file", "d")},
      {"tools taken literally", "---\ndescription: d\ntools: [Read, Grep]\n---\n",
       def("file", "d", {"[Read", "Grep]"})},
      {"maxTurns 0", "---\ndescription: d\nmaxTurns: 0\n---\n", def("file", "d", {}, "", 0)},
      {"maxTurns +7", "---\ndescription: d\nmaxTurns: +7\n---\n", def("file", "d", {}, "", 7)},
      {"maxTurns -0", "---\ndescription: d\nmaxTurns: -0\n---\n", def("file", "d", {}, "", 0)},
      {"maxTurns 007", "---\ndescription: d\nmaxTurns: 007\n---\n", def("file", "d", {}, "", 7)},
      {"maxTurns at the 64-bit limit", "---\ndescription: d\nmaxTurns: 9223372036854775807\n---\n",
       def("file", "d", {}, "", 9223372036854775807)},
      {"maxTurns past the 64-bit limit", "---\ndescription: d\nmaxTurns: 9223372036854775808\n---\n",
       badTurns("9223372036854775808")},
      {"maxTurns -1", "---\ndescription: d\nmaxTurns: -1\n---\n", badTurns("-1")},
      {"maxTurns 1.5", "---\ndescription: d\nmaxTurns: 1.5\n---\n", badTurns("1.5")},
      {"maxTurns ten", "---\ndescription: d\nmaxTurns:  ten \n---\n", badTurns("ten")},
      {"maxTurns 1 000", "---\ndescription: d\nmaxTurns: 1 000\n---\n", badTurns("1 000")},
      {"maxTurns +", "---\ndescription: d\nmaxTurns: +\n---\n", badTurns("+")},
      {"empty maxTurns ignored", "---\ndescription: d\nmaxTurns: 4\nmaxTurns:\n---\n", def("file", "d", {}, "", 4)},
      {"bad maxTurns beats a missing description", "---\nmaxTurns: x\n---\n", badTurns("x")},
      {"other letter case ignored", "---\nName: n\nMaxTurns: x\ndescription: d\n---\n", def("file", "d")},
      {"a value keeps later colons", "---\ndescription: use: when: asked\n---\n", def("file", "use: when: asked")},
      {"a line without a colon", "---\ndescription\ndescription: d\n---\n", def("file", "d")},
      {"body: dashes kept, outer empty lines dropped, indentation kept",
       "---\ndescription: d\n---\n\n\n  first\n---\nlast\n\n\n", def("file", "d", {}, "  first\n---\nlast")},
      {"a line of spaces stops the trimming", "---\ndescription: d\n---\n  \nx\n \n", def("file", "d", {}, "  \nx\n ")},
  };
  // Rows without a usable name key expect "file", the fallback name handed to parse here.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto parsed = SubagentDefinition::parse(row.text, "file");
    if (const auto* want = std::get_if<SubagentDefinition>(&row.want)) {
      // ASSERT leaves the whole test at the first failure, which keeps the next line from
      // dereferencing a result that holds no definition.
      ASSERT_TRUE(parsed) << parsed.error().describe();
      EXPECT_EQ(*parsed, *want);
    } else {
      ASSERT_FALSE(parsed);
      // The error is compared as a value and then as text, which shows that a malformed error
      // describes itself by its bare message, with no path in front.
      EXPECT_EQ(parsed.error(), SubagentError::malformed(std::get<std::string>(row.want)));
      EXPECT_EQ(parsed.error().describe(), std::get<std::string>(row.want));
    }
  }
}

// Keeps order and duplicates, so comparing its result checks sorting and merging at once.
std::vector<std::string> names(const std::vector<SubagentDefinition>& definitions) {
  std::vector<std::string> out;
  for (const auto& d : definitions) out.push_back(d.name);
  return out;
}

TEST(SubagentLoad, UserAndProjectFolders) {
  test::TempDir home;
  test::TempDir project;
  // The agents folder does not exist until the first write below, so the first load meets a
  // missing folder and must give an empty list rather than an error.
  const fs::path user = home.path() / "agents";
  const fs::path projectAgents = subagents::projectDir(project.path().string());
  EXPECT_EQ(projectAgents, project.path() / ".quv" / "agents");

  // Nothing there: no definitions, and the built-in alone.
  auto empty = subagents::load(user, project.path().string());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(subagents::withBuiltin(*empty), std::vector<SubagentDefinition>{subagents::builtin()});

  // Three files claim the name "shared": a.md, b.md and the project's override.md. Later ones
  // replace earlier ones and the project comes after the user folder, so "user a" yields to "user
  // b", which yields to "project".
  home.write("agents/a.md", "---\nname: shared\ndescription: user a\n---\n");
  home.write("agents/b.md", "---\nname: shared\ndescription: user b\n---\n");  // later file name wins
  home.write("agents/Zeta.md", "---\ndescription: z\n---\n");
  home.write("agents/alpha.md", "---\ndescription: a\n---\n");
  home.write("agents/notes.txt", "not a definition");
  // The .md ending is matched by case, and a folder that carries it is neither read as a
  // definition nor searched.
  home.write("agents/upper.MD", "---\ndescription: not read\n---\n");
  home.write("agents/folder.md/inner.md", "---\ndescription: not read\n---\n");
  // The links need the agents folder, so they come after the writes. The dangling one is skipped
  // without an error; the other is followed, and its definition is named "linked" after the link,
  // not "alpha" after the target.
  fs::create_symlink(home.path() / "nowhere.md", user / "dangling.md");
  fs::create_symlink(home.path() / "agents" / "alpha.md", user / "linked.md");
  project.write(".quv/agents/override.md", "---\nname: shared\ndescription: project\n---\n");
  project.write(".quv/agents/general-purpose.md", "---\ndescription: mine\n---\nown prompt");

  auto loaded = subagents::load(user, project.path().string());
  ASSERT_TRUE(loaded) << loaded.error().describe();
  // The merged list is sorted by name in byte order, which puts the capital Z of "Zeta" before
  // "alpha".
  EXPECT_EQ(names(*loaded), (std::vector<std::string>{"Zeta", "alpha", "general-purpose", "linked", "shared"}));
  EXPECT_EQ(loaded->at(4).description, "project");
  EXPECT_EQ(loaded->at(4).file, (projectAgents / "override.md").string());
  EXPECT_EQ(loaded->at(2).system, "own prompt");
  EXPECT_EQ(subagents::withBuiltin(*loaded), *loaded);  // the project's general-purpose replaces the built-in

  auto userOnly = subagents::loadDir(user);
  // One folder on its own is not merged: both "shared" entries remain, and dropping duplicates is
  // left to load.
  ASSERT_TRUE(userOnly);
  // In file-name order: Zeta.md, a.md, alpha.md, b.md, linked.md.
  EXPECT_EQ(names(*userOnly), (std::vector<std::string>{"Zeta", "shared", "alpha", "shared", "linked"}));
  EXPECT_EQ(userOnly->at(1).description, "user a");

  // An untrusted working folder's definitions are not read.
  auto untrusted = subagents::load(user, project.path().string(), [](const std::string&) { return false; });
  ASSERT_TRUE(untrusted);
  EXPECT_EQ(names(*untrusted), (std::vector<std::string>{"Zeta", "alpha", "linked", "shared"}));
  EXPECT_EQ(untrusted->at(3).description, "user b");
  // The built-in goes to its sorted place between "alpha" and "linked" instead of being appended.
  EXPECT_EQ(names(subagents::withBuiltin(*untrusted)),
            (std::vector<std::string>{"Zeta", "alpha", "general-purpose", "linked", "shared"}));
}

TEST(SubagentLoad, ErrorsNameTheFileOrFolder) {
  test::TempDir dir;
  const fs::path notFolder = dir.write("file", "x");
  // A path that exists but is a plain file is an error, unlike the missing folder in the test
  // above.
  EXPECT_EQ(subagents::loadDir(notFolder).error(), SubagentError::file(notFolder.string(), "not a folder"));

  const fs::path bad = dir.write("agents/bad.md", "---\ndescription: d\nmaxTurns: -3\n---\n");
  dir.write("agents/a.md", "---\ndescription: fine\n---\n");
  // One bad file fails the whole load, although a.md is fine and sorts before it. The nullopt
  // stands for no project folder.
  const auto loaded = subagents::load(dir.path() / "agents", std::nullopt);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().describe(), bad.string() + ": " + badTurns("-3"));

  // In UTF-8 the byte E9 opens a three-byte sequence, but a line break follows it here, so the
  // text is not valid.
  const fs::path binary = dir.write("latin/x.md", "---\ndescription: caf\xE9\n---\n");
  EXPECT_EQ(subagents::loadDir(dir.path() / "latin").error().describe(),
            binary.string() + ": cannot read the file as UTF-8");
  const fs::path unterminatedFile = dir.write("open/x.md", "---\ndescription: d\n");
  EXPECT_EQ(subagents::loadDir(dir.path() / "open").error().describe(),
            unterminatedFile.string() + ": " + unterminated);
}

// The built-in has no file behind it and leaves its turn limit at 0, the value for the default.
// Just the start and end of its prompt are fixed, so the middle may change freely.
TEST(SubagentLoad, TheBuiltinDefinition) {
  const SubagentDefinition& b = subagents::builtin();
  EXPECT_EQ(b.name, "general-purpose");
  EXPECT_TRUE(b.tools.empty());
  EXPECT_TRUE(b.file.empty());
  EXPECT_EQ(b.maxTurns, 0);
  EXPECT_TRUE(b.system.starts_with("You are a general-purpose subagent working for the main agent."));
  EXPECT_TRUE(b.system.ends_with("say plainly what you could not do or verify."));
}

TEST(SubagentTurnLimit, ResolveMarkAndResult) {
  namespace limit = subagent_turn_limit;
  // The definition's limit comes first, then the setting, then 100. Zero and negative numbers
  // count as unset, so (-2, 0) falls through to 100.
  EXPECT_EQ(limit::resolve(5, 40), 5);
  EXPECT_EQ(limit::resolve(0, 40), 40);
  EXPECT_EQ(limit::resolve(0, 0), 100);
  EXPECT_EQ(limit::resolve(-2, 0), 100);
  EXPECT_EQ(limit::mark(100), "[cut off at the turn limit (100 turns) \u2014 the result may be incomplete]");
  EXPECT_TRUE(limit::isCutOff(limit::mark(100)));
  // A text counts as cut off when it begins with the mark, whatever the turn number and whatever
  // follows; a single space or line break in front is enough to defeat the match.
  EXPECT_TRUE(limit::isCutOff(limit::mark(7) + "\n\nmore"));
  EXPECT_FALSE(limit::isCutOff(" " + limit::mark(7)));
  EXPECT_FALSE(limit::isCutOff("\n" + limit::mark(7)));
  EXPECT_EQ(limit::result("", 7),
            (limit::Result{"reached the turn limit (7 turns) without any result text. Split the task into smaller "
                           "ones and run it again, or raise the limit (the agents.maxTurns setting, or maxTurns in "
                           "the agent definition).",
                           false}));
  // The mark comes first, so isCutOff recognises this result. The flag is true when partial text
  // exists and false when there is just the explanation.
  EXPECT_EQ(limit::result("so far", 7), (limit::Result{limit::mark(7) + "\n\nso far", true}));
  EXPECT_EQ(limit::wrapUpNotice(3, 100),
            "[turn limit] This run is close to its turn limit: 3 of 100 model calls left. Stop exploring and do not "
            "start new work. Reply now with your final report: what you found or changed so far, and what is still "
            "unverified or not done. A run that reaches the limit is cut off.");
}

}  // namespace
}  // namespace quv::goals
