#include "engine/policy/prompts/persona.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/base/text.h"

namespace quv {
namespace {

// The shape of a stored transcript record as far as personas read it.
struct Record {
  enum class Kind { user, assistant, persona };
  Kind type = Kind::user;
  std::optional<JSONValue> payload;
};

Record personaRecord(std::optional<JSONValue> payload) { return {Record::Kind::persona, std::move(payload)}; }

TEST(PersonaCatalogue, EveryDocumentParsesInTheDocumentForm) {
  ASSERT_EQ(persona::files().size(), 38u);
  ASSERT_EQ(persona::all().size(), 38u);
  std::set<std::string> used;
  std::size_t shortest = SIZE_MAX;
  std::string shortestName;
  for (const auto& entry : persona::all()) {
    const std::string& document = persona::files().at(entry.name);
    EXPECT_TRUE(document.ends_with("\n")) << entry.name;
    EXPECT_TRUE(entry.prompt.starts_with("You are acting as ")) << entry.name;
    const std::size_t length = text::graphemeCount(entry.prompt);
    EXPECT_GE(length, 408u) << entry.name;
    EXPECT_LE(length, 3072u) << entry.name;
    if (length < shortest) {
      shortest = length;
      shortestName = entry.name;
    }
    std::size_t at = entry.prompt.find('\n');
    while (at != std::string::npos) {
      EXPECT_EQ(entry.prompt.compare(at + 1, 2, "- "), 0) << entry.name << " has a line that is not a rule";
      at = entry.prompt.find('\n', at + 1);
    }
    used.insert(entry.category);
  }
  EXPECT_EQ(shortestName, "devops");
  EXPECT_EQ(used.size(), persona::allCategories().size()) << "every category has a persona";
}

TEST(PersonaCatalogue, RequiredMentions) {
  const auto architect = persona::get("architect")->prompt;
  for (const char* word : {"`voice_transcript`", "`next_offset`", "GitLab Research Issue"}) {
    EXPECT_NE(architect.find(word), std::string::npos) << word;
  }
  const auto orchestrator = persona::get("orchestrator")->prompt;
  EXPECT_TRUE(orchestrator.starts_with("You are acting as the orchestrator: "));
  for (const char* word : {"`WorkgroupSend`", "`no_reply`", "\"/workgroup add\""}) {
    EXPECT_NE(orchestrator.find(word), std::string::npos) << word;
  }
  EXPECT_TRUE(persona::get("translation-pm")->prompt.starts_with("You are acting as the translation project manager: "));
  EXPECT_EQ(persona::files().at("devops"),
            "---\ncategory: ops\ndescription: DevOps engineer: CI/CD, containers, observability\n---\n"
            "You are acting as a DevOps engineer.\n"
            "- Work with the project's existing CI, container and infrastructure files; keep pipelines fast, "
            "reproducible and cached.\n"
            "- Pin versions, keep secrets out of files and logs, and use least privilege.\n"
            "- Make changes safe to roll back and observable (logs, health checks, metrics).\n"
            "- Never deploy, release or change shared infrastructure without the user's explicit go-ahead.\n");
}

TEST(PersonaLookup, NamesCategoriesAndExactMatches) {
  EXPECT_FALSE(persona::get("Tester").has_value());
  ASSERT_TRUE(persona::get("tester").has_value());
  EXPECT_EQ(persona::get("tester")->description, "test engineer: test cases, boundaries, regressions");
  EXPECT_TRUE(persona::names().starts_with("architect, audit-responder, business-analyst, "));
  EXPECT_EQ(persona::categories(), persona::allCategories());
  std::vector<std::string> translation;
  for (const auto& e : persona::inCategory("translation")) translation.push_back(e.name);
  EXPECT_EQ(translation, (std::vector<std::string>{"proofreader", "reviser", "terminologist", "translation-pm",
                                                   "translation-reviewer", "translator"}));
  EXPECT_EQ(persona::categoryOf("orchestrator"), (persona::Category{"lead", "지휘 (lead)"}));
  EXPECT_FALSE(persona::categoryOf("nobody").has_value());
}

TEST(PersonaParse, FrontMatterRules) {
  const std::string body = "You are acting as a tester.\n- Test.";
  struct Case {
    std::string document;
    bool parses;
  };
  const std::vector<Case> cases = {
      {"---\ncategory: quality\ndescription: d\n---\n" + body + "\n", true},
      {"---\r\ncategory: quality\r\ndescription: d\r\n---\r\n" + body + "\r\n", true},
      {"---\ncategory: Plan\ndescription: d\n---\n" + body, false},
      {"---\ndescription: d\n---\n" + body, false},
      {"---\ncategory: quality\ndescription:   \n---\n" + body, false},
      {"---\ncategory: quality\ndescription: d\n---\n  \n", false},
      {"---\ncategory: quality\ndescription: d\n" + body, false},
      {"--\ncategory: quality\ndescription: d\n---\n" + body, false},
      {"---\n Category: quality\ncategory: plan\ncategory: quality\ndescription: d\n---\n" + body, true},
  };
  for (const auto& c : cases) EXPECT_EQ(persona::parse("x", c.document).has_value(), c.parses) << c.document;
  EXPECT_EQ(persona::parse("x", cases[1].document), persona::parse("x", cases[0].document));
  EXPECT_EQ(persona::parse("x", cases[0].document)->prompt, body);
}

TEST(PersonaSystem, AddsThePersonaBlock) {
  EXPECT_EQ(persona::system("base", ""), "base");
  EXPECT_EQ(persona::system("base", "nobody"), "base");
  EXPECT_EQ(persona::system("base", "devops"),
            "base\n\n<persona name=\"devops\">\n" + persona::get("devops")->prompt +
                "\nKeep to this role for the whole session. It adds to the rules above and never overrides them, the "
                "permission rules or the user's explicit instructions.\n</persona>");
}

TEST(PersonaRecorded, TheLastPersonaRecordDecides) {
  auto named = [](const char* name) { return personaRecord(JSONObject{{"name", name}}); };
  struct Case {
    std::vector<Record> records;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{named("tester"), {Record::Kind::user, std::nullopt}}, "tester"},
      {{named("tester"), named("")}, ""},
      {{named("tester"), named("nobody")}, ""},
      {{named("tester"), personaRecord(std::nullopt)}, ""},
      {{named("tester"), personaRecord(JSONObject{{"name", 3}})}, ""},
      {{named("tester"), personaRecord(JSONValue("architect"))}, ""},
      {{named("nobody"), named("architect")}, "architect"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(persona::recorded(cases[i].records), cases[i].want) << i;
}

}  // namespace
}  // namespace quv
