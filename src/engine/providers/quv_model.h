// QuvModel: one entry of the model catalogue, whatever serves it: a model of the signed-in account, one
// of the user's own model rows, the Claude CLI wrapper or a wrapper over a local Ollama model. Its id is
// what a session records as its model; the rest says which provider to build and how to run it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/providers/claude_model.h"
#include "engine/providers/model_pricing.h"
#include "engine/providers/quv_session.h"
#include "engine/providers/user_model_row.h"
#include "engine/providers/window_source.h"

namespace quv {

struct QuvModel {
  // The window the Claude CLI entries report.
  static constexpr std::int64_t claudeCLIWindow = 200'000;

  std::string id;
  QuvEndpoint endpoint;  // for CLI-wrapper entries: the wrapper protocol, with the CLI path as base URL
  std::optional<std::int64_t> contextWindow;
  std::optional<WindowSource> windowSource;  // set whenever a constructor below sets the window
  std::optional<UserModelRow> row;           // the user's row this entry was made from
  std::optional<std::string> remote;         // the name to send instead of `id` (an account model renamed)
  std::optional<std::int64_t> autoCompactTokens;
  std::optional<bool> vision;
  std::optional<ModelPricing> pricing;
  std::optional<std::string> cliPath;  // the wrapped command-line agent's executable
  std::optional<std::string> label;    // display name
  std::optional<std::string> note;     // one-line description
  std::optional<UserModelRow> side;    // for Ollama-wrapper entries: the row of the Ollama server

  // An account model: the window (when given) comes from the sign-in server.
  static QuvModel signIn(std::string id, QuvEndpoint endpoint, std::optional<std::int64_t> contextWindow = {});
  // The entry of a user row, at the row's address and wire protocol, without a key of its own.
  static QuvModel fromRow(const UserModelRow& row);
  // The Claude CLI entry: "claude-cli" for no model or the model "default", else "claude-cli/<value>".
  static QuvModel claudeCLI(const std::string& path, const std::optional<ClaudeModel>& model);
  // The default "claude-cli" entry first (carrying the "default" model's texts when the CLI lists it),
  // then one entry per other model that survives the newest-per-family rule.
  static std::vector<QuvModel> claudeRows(const std::string& path, const std::vector<ClaudeModel>& models);

  // A model of the signed-in account: neither a user row nor a CLI wrapper.
  bool isSignIn() const { return !row && !cliPath; }
  // An entry that says nothing about images takes them.
  bool imagesAllowed() const { return vision.value_or(true); }
  // Whether runs of this entry report what they cost: only the Claude CLI does.
  bool reportsCost() const { return cliPath.has_value() && endpoint.protocolName == "claude-cli"; }

  friend bool operator==(const QuvModel&, const QuvModel&) = default;
};

}  // namespace quv
