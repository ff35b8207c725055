/*
 * Sorts catalogue entries into titled sections by running an ordered table of tests over a
 * shrinking pool: a test claims its entries and takes them out, so later tests see only what is
 * left. What no test claims goes into a last section, so no entry is lost.
 */
#include "core/settings/model_menu_section.h"

#include <functional>
#include <utility>

#include "engine/agentcli/ollama_wrapper.h"
#include "engine/base/text.h"

namespace quv {

namespace {

constexpr std::string_view claudeProtocol = "claude-cli";

// Needs both a CLI path and a matching protocol name; an entry with a path but no or another
// protocol falls through to the last section.
bool wrapperOf(const QuvModel& model, std::string_view protocol) {
  return model.cliPath && model.endpoint.protocolName && *model.endpoint.protocolName == protocol;
}

std::string trimmed(const std::optional<std::string>& text) {
  return text ? std::string(text::trim(*text, text::TrimSet::whitespacesAndNewlines)) : std::string();
}

}  // namespace

ModelMenuSection::Row ModelMenuSection::row(const QuvModel& model) {
  const std::string label = trimmed(model.label);
  if (wrapperOf(model, claudeProtocol) && !label.empty()) {
    const std::string note = trimmed(model.note);
    // Id "m1" with note "fast" gives "fast · m1"; a note of blanks only trims to empty and gives
    // "m1".
    return Row{model.id, label, note.empty() ? model.id : note + " · " + model.id};
  }
  return Row{model.id, model.id, model.id};
}

std::vector<ModelMenuSection> ModelMenuSection::group(const std::vector<QuvModel>& models) {
  // The lambdas hold these two strings by reference, so they must outlive the table.
  const std::string copilot = OllamaWrapper::copilot().protocolName;
  const std::string codex = OllamaWrapper::codex().protocolName;
  const std::vector<std::pair<std::string_view, std::function<bool(const QuvModel&)>>> tests{
      {"quv 모델", [](const QuvModel& m) { return m.isSignIn(); }},
      {"내 provider 모델", [](const QuvModel& m) { return !m.cliPath && !m.isSignIn(); }},
      {"claude CLI", [](const QuvModel& m) { return wrapperOf(m, claudeProtocol); }},
      {"Copilot CLI", [&](const QuvModel& m) { return wrapperOf(m, copilot); }},
      {"Codex CLI", [&](const QuvModel& m) { return wrapperOf(m, codex); }},
  };
  std::vector<const QuvModel*> pool;
  for (const QuvModel& model : models) pool.push_back(&model);
  std::vector<ModelMenuSection> sections;
  for (const auto& [title, belongs] : tests) {
    ModelMenuSection section{std::string(title), {}};
    // The predicate also builds the rows: it runs once per pointer, and returning true both files
    // the entry and removes it.
    std::erase_if(pool, [&](const QuvModel* model) {
      if (!belongs(*model)) return false;
      section.rows.push_back(row(*model));
      return true;
    });
    if (!section.rows.empty()) sections.push_back(std::move(section));
  }
  if (!pool.empty()) {
    ModelMenuSection rest{"그 밖", {}};
    for (const QuvModel* model : pool) rest.rows.push_back(row(*model));
    sections.push_back(std::move(rest));
  }
  return sections;
}

}  // namespace quv
