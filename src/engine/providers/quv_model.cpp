/*
 * Makes catalogue entries from an account endpoint, a user's row or the Claude CLI's models. The
 * factories leave different traces that later questions rest on: `row` or `cliPath` makes isSignIn
 * false, and `cliPath` with the "claude-cli" protocol makes reportsCost true. claudeRows builds
 * its list through claudeCLI and recognises the default entry by its id.
 */
#include "engine/providers/quv_model.h"

namespace quv {

QuvModel QuvModel::signIn(std::string id, QuvEndpoint endpoint, std::optional<std::int64_t> contextWindow) {
  QuvModel model{.id = std::move(id), .endpoint = std::move(endpoint), .contextWindow = contextWindow};
  // Without a window the source stays unset too, so a source never appears alone.
  if (contextWindow) model.windowSource = WindowSource::signIn;
  return model;
}

QuvModel QuvModel::fromRow(const UserModelRow& row) {
  QuvModel model{.id = row.id,
                 .endpoint = QuvEndpoint{.provider = row.provider,
                                         .protocolName = row.wireProtocol(),
                                         .baseURL = row.address(),
                                         .apiKey = "",
                                         .models = {}},
                 .contextWindow = row.contextWindow,
                 .row = row,
                 .autoCompactTokens = row.autoCompactTokens,
                 .vision = row.vision,
                 .pricing = row.pricing};
  if (row.contextWindow) model.windowSource = WindowSource::settings;
  return model;
}

QuvModel QuvModel::claudeCLI(const std::string& path, const std::optional<ClaudeModel>& model) {
  // Both cases must share the bare id, which claudeRows compares against; a value "x" gives
  // "claude-cli/x".
  const bool isDefault = !model || model->value == "default";
  QuvModel entry{.id = isDefault ? "claude-cli" : "claude-cli/" + model->value,
                 .endpoint = QuvEndpoint{.provider = "claude-cli", .protocolName = "claude-cli", .baseURL = path},
                 .contextWindow = claudeCLIWindow,
                 .windowSource = WindowSource::claudeCLI,
                 .vision = false,
                 .cliPath = path};
  if (model) {
    entry.label = model->displayName;
    entry.note = model->description;
  }
  return entry;
}

std::vector<QuvModel> QuvModel::claudeRows(const std::string& path, const std::vector<ClaudeModel>& models) {
  // This placeholder keeps the result non-empty even when `models` is empty.
  std::vector<QuvModel> rows{claudeCLI(path, std::nullopt)};
  for (const ClaudeModel& model : claude_cli::latestModels(models)) {
    QuvModel entry = claudeCLI(path, model);
    // The listed default replaces the placeholder in place, so it stays first and is not shown
    // twice.
    if (entry.id == "claude-cli") {
      rows.front() = std::move(entry);
    } else {
      rows.push_back(std::move(entry));
    }
  }
  return rows;
}

}  // namespace quv
