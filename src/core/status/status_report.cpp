/*
 * Turns values gathered by the caller into the rows and checks of the status, doctor and memory
 * sheets, and into one plain text that holds all three. A missing value either gets a fixed
 * wording or drops its row, depending on the row. The version texts take another path: infoText
 * reads the build's information dictionary, treating empty entries as missing, and joinedParts
 * puts together what is left. The overloads without arguments only fetch that dictionary and pass
 * it on.
 */
#include "core/status/status_report.h"

#include <filesystem>
#include <utility>

#include "core/settings/build_info.h"
#include "core/settings/mode_label.h"
#include "core/settings/org_key_support.h"
#include "core/status/status_line.h"
#include "core/status/status_report_texts.h"
#include "engine/session/auto_memory.h"

namespace quv {
namespace {

namespace texts = status_report_texts;

// Makes an owned string, which the concatenations below need because a std::string_view cannot be
// one side of their `+`.
std::string str(std::string_view text) { return std::string(text); }

std::string contextValue(std::int64_t tokens, std::optional<std::int64_t> window) {
  // An unknown window, or one below 1, must leave here, as percent below divides by it. For 12,345
  // of 200,000 tokens the share is 6.17, shown as 6%.
  if (!window || *window < 1) return StatusLine::exact(tokens) + str(texts::tokensUnknownWindow);
  return StatusLine::exact(tokens) + " / " + StatusLine::exact(*window) + str(texts::tokensOfWindow) +
         std::to_string(StatusLine::percent(tokens, *window)) + "%)";
}

std::string startModeValue(std::optional<SettingsLayer> layer) {
  if (!layer) return str(texts::startModeDefault);
  return str(settings_layer::label(*layer)) + str(texts::layerSuffix);
}

// A value of the information dictionary: only a text that is not empty counts.
std::optional<std::string> infoText(const std::optional<InfoDictionary>& info, std::string_view key) {
  if (!info) return std::nullopt;
  const auto found = info->find(key);
  if (found == info->end()) return std::nullopt;
  const std::string* text = found->second.asString();
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

// The parts that are present, not empty and do not end with a space, joined with ", ".
std::optional<std::string> joinedParts(const std::vector<std::optional<std::string>>& parts) {
  std::string out;
  for (const auto& part : parts) {
    // prefixed does not look whether its value is empty, so a prefix that ends with a blank and
    // has nothing after it is caught by the last test.
    if (!part || part->empty() || part->ends_with(' ')) continue;
    if (!out.empty()) out += ", ";
    out += *part;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// A missing value stays missing, so that no prefix stands alone in the joined text.
std::optional<std::string> prefixed(std::string_view prefix, const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return str(prefix) + *value;
}

std::optional<std::string> institutionPart(const std::optional<std::string>& institution) {
  // The parameter shares its name with the namespace. Lookup before `::` ignores variables, so
  // this still calls the namespace's function. A missing institution is looked up as an empty
  // text, and an empty label means no part.
  const std::string label = institution::label(institution.value_or(""));
  if (label.empty()) return std::nullopt;
  return str(texts::institutionPrefix) + label;
}

// Keys of the information dictionary. They have to match the entries the build writes: under a
// wrong key infoText finds nothing, and the part disappears without an error.
constexpr std::string_view kVersionKey = BuildSettings::versionKey;
constexpr std::string_view kBuildKey = "CFBundleVersion";
constexpr std::string_view kCommitKey = "QuvDesktopCommit";
constexpr std::string_view kDateKey = "QuvDesktopBuildDate";
constexpr std::string_view kInstitutionKey = "QuvDesktopInstitution";

}  // namespace

// The order of the calls is the order on the sheet. Persona, dispatch and the language servers
// have a row only when they are set; the other rows are there every time, so a session without a
// model or MCP servers shows the word for none.
std::vector<StatusReport::Row> StatusReport::status(const StatusInput& in) {
  std::vector<Row> rows;
  rows.push_back({str(texts::sessionLabel), in.sessionID});
  rows.push_back({str(texts::loginLabel), in.account.value_or(str(texts::notSignedIn))});
  rows.push_back({str(texts::modelLabel),
                  in.model ? *in.model + (in.modelSource ? " (" + *in.modelSource + ")" : "") : str(texts::none)});
  rows.push_back({str(texts::visionLabel), visionText(in.vision)});
  rows.push_back({str(texts::modeLabel), str(mode_label::name(in.mode))});
  rows.push_back({str(texts::startModeLabel), startModeValue(in.startModeLayer)});
  rows.push_back({str(texts::sandboxLabel), in.sandbox});
  rows.push_back({str(texts::contextLabel), contextValue(in.contextTokens, in.window)});
  rows.push_back({str(texts::mcpLabel), in.mcp.total != 0 ? str(texts::mcpServers) + std::to_string(in.mcp.total) +
                                                                str(texts::mcpConnected) +
                                                                std::to_string(in.mcp.connected) +
                                                                str(texts::countSuffix)
                                                          : str(texts::none)});
  if (!in.persona.empty()) rows.push_back({str(texts::personaLabel), in.persona});
  if (in.dispatch) rows.push_back({str(texts::dispatchLabel), *in.dispatch});
  rows.push_back({str(texts::agentsLabel),
                  in.agents != 0 ? std::to_string(in.agents) + str(texts::agentsDefined) : str(texts::none)});
  rows.push_back({str(texts::permissionsLabel), in.permissions.summary()});
  if (in.lsp) rows.push_back({str(texts::lspLabel), *in.lsp});
  rows.push_back({str(texts::versionLabel), in.version});
  rows.push_back({str(texts::folderLabel), in.path});
  return rows;
}

std::string StatusReport::login(std::string_view serverName, const QuvSession* session) {
  std::string out = str(serverName) + str(texts::accountSuffix);
  if (!session) return out;
  std::optional<std::string> name;
  if (session->profile) name = session->profile->shownName();
  // The account's user is only the second choice, for a session without a profile or whose profile
  // yields no name.
  if (!name) name = session->user;
  if (name && !name->empty()) out += str(texts::nameSeparator) + *name;
  return out;
}

// Three answers, not two: a model whose vision support is unknown must not read as one without it.
std::string StatusReport::visionText(std::optional<bool> vision) {
  if (!vision) return str(texts::visionUnknown);
  return str(*vision ? texts::visionYes : texts::visionNo);
}

// Sign-in, model, data folder, git and sandbox give one check each, passed or failed. The lists
// and problems after them add failed checks only, so a healthy setup shows nothing for them. The
// system line is information and passes every time, and telemetry supplies its own check.
std::vector<StatusReport::Check> StatusReport::doctor(const DoctorInput& in, std::string_view timeZone) {
  std::vector<Check> checks;
  if (in.signedIn) {
    checks.push_back({true, str(texts::signedInPrefix) + *in.signedIn + ")"});
  } else {
    checks.push_back({false, str(texts::notSignedInCheck)});
  }
  // The missing model is tested first, so modelProblem counts only when there is a model to name
  // beside it.
  if (!in.model) {
    checks.push_back({false, str(texts::noModel)});
  } else if (in.modelProblem) {
    checks.push_back({false, str(texts::modelPrefix) + *in.model + ": " + *in.modelProblem});
  } else {
    checks.push_back({true, str(texts::modelPrefix) + *in.model + str(texts::modelReady)});
  }
  // The text is the same either way; only the flag tells whether the folder can be written.
  checks.push_back({in.dataFolderWritable, str(texts::dataFolderPrefix) + in.dataFolder + ")"});
  if (in.git) {
    checks.push_back({true, str(texts::gitPrefix) + *in.git + ")"});
  } else {
    checks.push_back({false, str(texts::gitMissing)});
  }
  if (in.sandbox.available) {
    checks.push_back({true, str(texts::sandboxAvailable)});
  } else {
    checks.push_back({false, str(texts::sandboxUnavailablePrefix) + in.sandbox.reason +
                                 str(texts::sandboxUnavailableSuffix)});
  }
  for (const std::string& failure : in.mcpFailures) checks.push_back({false, str(texts::mcpPrefix) + failure});
  for (const std::string& problem : in.settingsProblems) checks.push_back({false, str(texts::settingsPrefix) + problem});
  if (in.hooksProblem) checks.push_back({false, str(texts::hooksPrefix) + *in.hooksProblem});
  // This problem and the agents' one are shown as they come, without a prefix, so their texts must
  // already say what they are about.
  if (in.lspProblem) checks.push_back({false, *in.lspProblem});
  if (in.agentsProblem) checks.push_back({false, *in.agentsProblem});
  checks.push_back({true, str(texts::systemPrefix) + in.system});
  if (in.telemetry) checks.push_back(in.telemetry->check(timeZone));
  return checks;
}

std::vector<StatusReport::Row> StatusReport::memory(const std::vector<InstructionFile>& instructions,
                                                    const std::optional<AutoMemory>& autoMemory) {
  std::vector<Row> rows;
  for (const InstructionFile& file : instructions) {
    rows.push_back({str(texts::instructionFileLabel),
                    file.path + " (" + StatusLine::exact(file.bytes) + str(texts::bytesSuffix)});
  }
  // Without files one row still appears under the same label and says that there are none.
  if (instructions.empty()) rows.push_back({str(texts::instructionFileLabel), str(texts::noInstructionFiles)});
  if (autoMemory) {
    rows.push_back({str(texts::autoMemoryLabel), str(autoMemory->on ? texts::memoryOn : texts::memoryOff) +
                                                     str(texts::digestsPrefix) +
                                                     std::to_string(autoMemory->digests) + str(texts::countSuffix)});
    rows.push_back({str(texts::memoryFolderLabel), autoMemory->dir});
    rows.push_back({str(texts::memoryIndexLabel),
                    (std::filesystem::path(autoMemory->dir) / automemory::indexName).string()});
  }
  return rows;
}

// Writes each sheet as a heading and lines indented by two blanks: "label: value" for rows, the
// mark and the text for checks. Each line ends with a newline, the last one included.
std::string StatusReport::text(const std::vector<Row>& status, const std::vector<Check>& doctor,
                               const std::vector<Row>& memory) {
  std::string out;
  // Appends to `out` by reference, so the sequence of the calls below is the sequence of the
  // sections.
  const auto rows = [&out](std::string_view heading, const std::vector<Row>& list) {
    out += str(heading) + "\n";
    for (const Row& row : list) out += "  " + row.label + ": " + row.value + "\n";
  };
  rows(texts::statusHeading, status);
  out += str(texts::doctorHeading) + "\n";
  for (const Check& check : doctor) {
    out += "  " + str(check.ok ? texts::passed : texts::failed) + " " + check.text + "\n";
  }
  rows(texts::memoryHeading, memory);
  return out;
}

std::string StatusReport::bundleVersion(const std::optional<InfoDictionary>& info) {
  // Only the version has a substitute, the text for a development build; the other four may be
  // missing and are then left out.
  return version(infoText(info, kVersionKey).value_or(str(texts::devVersion)), infoText(info, kCommitKey),
                 infoText(info, kDateKey), infoText(info, kBuildKey), infoText(info, kInstitutionKey));
}

// The same entries as bundleVersion, split for separate lines: the build number is a field of its
// own here, while commit, date and institution are joined into the third, which is empty when none
// of them is present.
StatusReport::BundleLines StatusReport::bundleLines(const std::optional<InfoDictionary>& info) {
  return {infoText(info, kVersionKey).value_or(str(texts::devVersion)), infoText(info, kBuildKey),
          joinedParts({prefixed(texts::commitPrefix, infoText(info, kCommitKey)), infoText(info, kDateKey),
                       institutionPart(infoText(info, kInstitutionKey))})};
}

std::string StatusReport::bundleVersion() { return bundleVersion(build_info::dictionary()); }

StatusReport::BundleLines StatusReport::bundleLines() { return bundleLines(build_info::dictionary()); }

// Puts commit, date, build and institution, in that order, in brackets after the version. With
// only a commit and a build the brackets hold those two, separated by a comma.
std::string StatusReport::version(std::string_view version, const std::optional<std::string>& commit,
                                  const std::optional<std::string>& date, const std::optional<std::string>& build,
                                  const std::optional<std::string>& institution) {
  const auto parts = joinedParts({prefixed(texts::commitPrefix, commit), date, prefixed(texts::buildPrefix, build),
                                  institutionPart(institution)});
  // With no part left the brackets go too, so "1.2.0" stays "1.2.0" and does not become "1.2.0
  // ()".
  if (!parts) return str(version);
  return str(version) + " (" + *parts + ")";
}

}  // namespace quv
