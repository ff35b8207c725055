// StatusReport: the status sheet's rows made from values the app model gathers: the /status rows, the
// /doctor checks and the instruction-file and memory rows, their plain-text form for copying, and the
// version texts of the status sheet, the sign-in footer and the settings header. Nothing here reads files
// or settings itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/build_settings.h"
#include "core/settings/permission_stats.h"
#include "core/settings/settings_layer.h"
#include "core/status/report_rows.h"
#include "core/status/telemetry_stats.h"
#include "engine/policy/permissions/permission_mode.h"
#include "engine/proc/sandbox.h"
#include "engine/providers/quv_session.h"

namespace quv {

struct StatusReport {
  using Row = ReportRow;
  using Check = ReportCheck;

  struct MCPCount {
    std::int64_t total = 0;  // configured servers
    std::int64_t connected = 0;
  };

  struct StatusInput {
    std::string sessionID;
    std::optional<std::string> account;  // the signed-in account line (login()); nothing when nobody is
    std::optional<std::string> model;
    std::optional<std::string> modelSource;  // where the model choice came from
    std::optional<bool> vision;              // nothing when unknown
    PermissionMode mode = PermissionMode::defaultMode;
    std::optional<SettingsLayer> startModeLayer;  // the layer that set the start mode
    std::string sandbox;                          // the shell sandbox's status text
    std::int64_t contextTokens = 0;
    std::optional<std::int64_t> window;
    MCPCount mcp;
    std::optional<std::string> dispatch;
    std::int64_t agents = 0;  // sub-agent definitions
    std::string version;
    std::string path;  // the working folder
    PermissionStats permissions;
    std::optional<std::string> lsp;
    std::string persona;  // empty when none
  };

  struct DoctorInput {
    std::optional<std::string> signedIn;  // the signed-in user's name
    std::optional<std::string> model;
    std::optional<std::string> modelProblem;
    std::string dataFolder;
    bool dataFolderWritable = false;
    std::optional<std::string> git;  // git's version text; nothing when git is missing
    sandbox::Detection sandbox;
    std::vector<std::string> mcpFailures;
    std::vector<std::string> settingsProblems;
    std::optional<std::string> hooksProblem;
    std::optional<std::string> agentsProblem;
    std::string system;  // the operating-system line
    std::optional<TelemetryStats> telemetry;
    std::optional<std::string> lspProblem;
  };

  struct AutoMemory {
    bool on = false;
    std::int64_t digests = 0;
    std::string dir;
  };

  struct BundleLines {
    std::string version;
    std::optional<std::string> build;
    std::optional<std::string> detail;  // commit, build date and institution, without the build number
    friend bool operator==(const BundleLines&, const BundleLines&) = default;
  };

  static std::vector<Row> status(const StatusInput& input);
  // The server's name + " 계정", then " · " and the profile's shown name, else the session's user name.
  static std::string login(std::string_view serverName, const QuvSession* session);
  static std::string visionText(std::optional<bool> vision);
  // `timeZone` is where the run-trace check's last failure is written.
  static std::vector<Check> doctor(const DoctorInput& input, std::string_view timeZone);
  static std::vector<Row> memory(const std::vector<InstructionFile>& instructions,
                                 const std::optional<AutoMemory>& autoMemory);
  static std::string text(const std::vector<Row>& status, const std::vector<Check>& doctor,
                          const std::vector<Row>& memory);

  // A dictionary value counts only as a text that is not empty; a missing version reads "0.0.0-dev".
  static std::string bundleVersion(const std::optional<InfoDictionary>& info);
  static BundleLines bundleLines(const std::optional<InfoDictionary>& info);
  // The same of this build's own compiled dictionary.
  static std::string bundleVersion();
  static BundleLines bundleLines();
  // "1.4.2 (commit 3f2a9c1, 2025-06-01, 빌드 57, institution lab-1)": parts that are missing, empty or end
  // with a space are left out, and so are the parentheses when none remains.
  static std::string version(std::string_view version, const std::optional<std::string>& commit,
                             const std::optional<std::string>& date, const std::optional<std::string>& build,
                             const std::optional<std::string>& institution);
};

}  // namespace quv
