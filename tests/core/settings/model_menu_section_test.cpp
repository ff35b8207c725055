// The model picker's sections: each entry once, in the first section whose test it passes, and the rows'
// names and help texts.
#include "core/settings/model_menu_section.h"

#include <gtest/gtest.h>

#include "engine/agentcli/ollama_wrapper.h"

namespace quv {
namespace {

// With neither a user row nor a CLI path set, this entry passes the test of the first section.
QuvModel account(std::string id) { return QuvModel{.id = std::move(id)}; }
// The id goes into both the entry and its row, so it is copied twice instead of moved. The row is
// what puts the entry among the user's own models.
QuvModel user(std::string id) { return QuvModel{.id = id, .row = UserModelRow{.id = id, .provider = "openai"}}; }
// The protocol name decides which CLI section takes the entry; nullopt stands for a CLI path whose
// protocol is not known. Label and note stay absent unless a case gives them.
QuvModel cli(std::string id, std::optional<std::string> protocol, std::optional<std::string> label = {},
             std::optional<std::string> note = {}) {
  return QuvModel{.id = std::move(id),
                  .endpoint = QuvEndpoint{.protocolName = std::move(protocol)},
                  .cliPath = "/bin/tool",
                  .label = std::move(label),
                  .note = std::move(note)};
}

std::vector<std::string> titles(const std::vector<ModelMenuSection>& sections) {
  std::vector<std::string> out;
  for (const auto& s : sections) out.push_back(s.title);
  return out;
}

TEST(ModelMenuSection, SectionsInTheirOrder) {
  // One entry for each of the six sections, in an order unlike the expected one, so the titles can
  // only come out right if the order is that of the sections and not of the input.
  const std::vector<QuvModel> models{
      cli("codex/llama", "codex-cli"), user("same"),    cli("odd", std::nullopt),
      cli("claude-cli", "claude-cli"), account("same"), cli("copilot/q", "copilot-cli"),
  };
  const auto sections = ModelMenuSection::group(models);
  EXPECT_EQ(titles(sections), (std::vector<std::string>{"quv 모델", "내 provider 모델", "claude CLI", "Copilot CLI",
                                                        "Codex CLI", "그 밖"}));
  // The account's and the user's model of one id are both listed.
  EXPECT_EQ(sections[0].rows, (std::vector<ModelMenuSection::Row>{{"same", "same", "same"}}));
  EXPECT_EQ(sections[1].rows, (std::vector<ModelMenuSection::Row>{{"same", "same", "same"}}));
  // An entry with a CLI path but no protocol lands in the rest.
  EXPECT_EQ(sections[5].rows, (std::vector<ModelMenuSection::Row>{{"odd", "odd", "odd"}}));

  // Sections without entries are left out, so no models means no sections at all, not six empty
  // ones.
  EXPECT_TRUE(ModelMenuSection::group({}).empty());
  EXPECT_EQ(titles(ModelMenuSection::group({cli("copilot/a", "copilot-cli"), cli("copilot/b", "copilot-cli")})),
            std::vector<std::string>{"Copilot CLI"});
}

TEST(ModelMenuSection, RowTexts) {
  using Row = ModelMenuSection::Row;
  // Label and note are trimmed, and the help text joins note and id: " Opus " with " Deep work\n"
  // gives "Opus" and "Deep work · claude-cli/opus". A blank note leaves the id alone. A blank
  // label turns name and help text into the id and drops the note too. The codex entry shows its
  // id whatever its label and note say.
  const struct {
    QuvModel model;
    Row row;
  } cases[] = {
      {cli("claude-cli/opus", "claude-cli", " Opus ", " Deep work\n"),
       {"claude-cli/opus", "Opus", "Deep work · claude-cli/opus"}},
      {cli("claude-cli/opus", "claude-cli", "Opus", " "), {"claude-cli/opus", "Opus", "claude-cli/opus"}},
      {cli("claude-cli/opus", "claude-cli", " \t", "note"), {"claude-cli/opus", "claude-cli/opus", "claude-cli/opus"}},
      {cli("codex/x", "codex-cli", "Codex X", "note"), {"codex/x", "codex/x", "codex/x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ModelMenuSection::row(c.model), c.row) << c.model.label.value_or("");
}

}  // namespace
}  // namespace quv
