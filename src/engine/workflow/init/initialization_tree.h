// The tree check of an initialized repository against its initialization record: the three workflow
// documents at the top, no agent document of an execution variant, nothing under the forbidden prefixes,
// and the seal files present exactly as the record's bootstrap block says; and the entry points over a
// record's bytes that run the record rules and then the tree check.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/foundation/protected_files.h"
#include "engine/workflow/init/initialization_record.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::WorkflowInitialization {

inline constexpr std::array<std::string_view, 3> requiredPaths = {
    "AGENTS.md", protected_files::workflow::initializationRecord, protected_files::workflow::bootstrapEntry};
inline constexpr std::array<std::string_view, 3> sourceAgentVariant = {"AGENTS-T1.md", "AGENTS-T2.md",
                                                                       "AGENTS-T3.md"};
inline constexpr std::array<std::string_view, 3> forbiddenPrefixes = {"product/", "dist/",
                                                                      ".agent-workflow/development/"};
inline constexpr std::string_view bindingPath = protected_files::workflow::sealBinding;
inline constexpr std::string_view lockPath = protected_files::workflow::sealLock;

using Paths = std::unordered_set<std::string>;

// The "/"-separated paths, relative to `root`, of every file below it (a link counts by what it points to:
// a link to a file is listed, a link to a folder or a dangling one is not). Folder links are not entered;
// nothing of a ".git" folder or file at any depth is listed; a folder that cannot be read is left out.
// "root_missing:" + the path when `root` is no folder.
std::expected<Paths, Code> files(const std::filesystem::path& root);

// The first disagreement of the tree at `root` with the record, in the order of the checks.
std::expected<void, Code> validateTree(const JObject& record, const std::filesystem::path& root);

// Decodes the bytes (the decoder's text when they are not JSON), requires an object, runs the record rules
// and, with a root, the tree check.
std::expected<void, Code> validateThrowing(std::string_view bytes, const std::optional<std::filesystem::path>& root);

// validateThrowing as a verdict.
Verdict validate(std::string_view bytes, const std::optional<std::filesystem::path>& root);

}  // namespace quv::workflow::WorkflowInitialization
