// The model lists discovered for the signed-in account's OpenAI-style endpoints that do not list their
// models themselves, kept between launches in "org-models.json" in the data folder. The file holds
// SHA-256 digests instead of the user id and the endpoints' addresses, and is only used by the account
// and the endpoints it was written for.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/providers/quv_model.h"
#include "engine/providers/quv_session.h"

namespace quv::saved_models {

inline constexpr std::string_view fileName = "org-models.json";

// Whether the session has an endpoint whose models are discovered (see quv_models::asksServer).
bool needed(const QuvSession& session);
// {"account": digest, "endpoints": [{"endpoint": digest, "models": [{"id", "context_window", "vision"}]}]}
// for the discovery endpoints, in the session's order.
JSONValue snapshot(const QuvSession& session, const std::vector<QuvModel>& models);
// Writes the snapshot atomically, mode 0600, creating missing folders 0700. Failures are ignored.
void save(const std::filesystem::path& file, const QuvSession& session, const std::vector<QuvModel>& models);
// The catalogue entries of the whole session: listed models from the session itself, discovered ones
// from the file. Nothing when the file is missing, unreadable, malformed, another account's, or lacks
// one of the session's discovery endpoints.
std::optional<std::vector<QuvModel>> load(const std::filesystem::path& file, const QuvSession& session);
// Deletes the file; failures are ignored.
void forget(const std::filesystem::path& file);

}  // namespace quv::saved_models
