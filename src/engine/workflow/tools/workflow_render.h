// WorkflowRender: the built-in pack's documents as the plain, line-numbered text that the WorkflowShow tool
// returns (and that "quv workflow list|show|search" prints): a listing of some kinds, one document (whole, its
// contents, one section or a line range) with a header and a footer of corrections and known issues, and a line
// search. Reads the pack and never changes it; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/pack/workflow_document.h"
#include "engine/workflow/pack/workflow_error.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow::WorkflowRender {

// The kinds of documents, in the order they are listed; "all" is the first eight.
inline constexpr std::array<std::string_view, 9> kinds = {"standard", "skill",    "profile",      "registry",
                                                          "schema",   "rule",     "template",     "label-policy",
                                                          "seed"};
inline constexpr std::string_view kindNames =
    "standards|skills|profiles|registry|schemas|rules|templates|label-policy|seed";

// The plural of a kind: the name and "s", except for the kinds whose name is already one.
std::string pluralName(std::string_view kind);
// A known issue's kind as the footer labels it; built on first use.
const std::map<std::string, std::string, std::less<>>& knownIssueNames();

// A kind argument ("Standards", " all ") as kind names; an unknown one is a message naming the accepted ones.
std::expected<std::vector<std::string>, WorkflowError> parseKind(std::string_view text);
// The entries a listing or lookup sees: those of `kinds` (and every seed file with `seed`), and the issue
// templates among the seed files as templates when templates but no seed files are asked for.
std::vector<WorkflowEntry> scope(const WorkflowPackContent& content, const std::vector<std::string>& kinds,
                                 bool seed);

std::expected<std::string, WorkflowError> list(const WorkflowPackContent& content,
                                               const std::vector<std::string>& kinds, bool seed);
std::expected<std::string, WorkflowError> show(const WorkflowPackContent& content,
                                               const std::vector<std::string>& kinds, std::string_view name,
                                               bool toc, const std::optional<std::string>& section,
                                               const std::optional<std::string>& lines, bool original);
// At most `limit` hits (all for 0).
std::expected<std::string, WorkflowError> search(const WorkflowPackContent& content, std::string_view query,
                                                 const std::vector<std::string>& kinds, std::int64_t limit,
                                                 bool seed);

// The columns a text takes on a terminal: two for each wide (East Asian) scalar, one for any other.
std::size_t displayWidth(std::string_view text);
// Rows of cells in columns two spaces apart (the last cell of a row unpadded), each row ended by a line feed.
std::string table(const std::vector<std::vector<std::string>>& rows);
// "1.5KB" from 1024 bytes up, else "1023B".
std::string formatSize(std::int64_t bytes);
// The pack's name, version and digest.
std::string packLine(const WorkflowPackContent& content);
// The version, or "-", with "*" when it was corrected.
std::string entryVersion(const WorkflowEntry& entry);
// "original → corrected".
std::string versionCorrectionText(const WorkflowEntry& entry);
std::string header(const WorkflowPackContent& content, const WorkflowDocument& document, const WorkflowEntry& entry,
                   bool original);
std::string tocText(const std::vector<WorkflowSection>& sections);
// `shown` nothing: a table of contents, where the issues are only counted.
std::string footer(const std::vector<WorkflowCorrection>& corrections,
                   const std::optional<std::vector<WorkflowKnownIssue>>& shown, std::int64_t total, bool original);
// A lookup error of the pack in the words the user reads.
WorkflowError findError(const WorkflowError& error, const std::vector<std::string>& kinds,
                        const std::vector<WorkflowEntry>& scoped);

}  // namespace quv::workflow::WorkflowRender
