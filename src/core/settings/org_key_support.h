// The imported organisation key file: OrgKeyStore keeps the copy in the app data folder ("org-key.json"),
// judges it (OrgKeyState), imports a file the user picked and removes it; org_key_text gives the rows of
// the settings section, and institution the build's institution name as it may be shown.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/settings/account_summary.h"
#include "core/settings/build_settings.h"
#include "core/settings/org_key_state.h"
#include "engine/account/org_key.h"
#include "engine/base/clock.h"
#include "engine/base/files.h"

namespace quv {

class OrgKeyStore {
 public:
  static constexpr std::string_view fileName = "org-key.json";
  // The largest file an import reads.
  static constexpr std::size_t maxImportBytes = 1u << 20;

  // What an import fails with: the chosen file's read error or the data folder's, or the file's check.
  using ImportError = std::variant<files::FileError, org_key::Problem>;
  static std::string describe(const ImportError& error);

  explicit OrgKeyStore(const std::filesystem::path& root) : url_(root / fileName) {}
  const std::filesystem::path& url() const { return url_; }

  // The stored file judged now: none when missing or unreadable, broken with the check's message, or
  // imported. Never fails.
  OrgKeyState state(const BuildSettings& build, WallTime now,
                    org_key::EmptyTrust emptyTrust = org_key::buildEmptyTrust()) const;
  // Checks the file at `source` (a regular file of at most maxImportBytes, read without blocking) and, when
  // it passes, stores a byte copy with mode 0600. A failed check leaves the stored file as it was.
  std::expected<OrgKeyState, ImportError> importFile(const std::filesystem::path& source, const BuildSettings& build,
                                                     WallTime now,
                                                     org_key::EmptyTrust emptyTrust = org_key::buildEmptyTrust()) const;
  // Deletes the stored file; nothing to delete is no error.
  std::expected<void, files::FileError> remove() const;

 private:
  std::filesystem::path url_;
};

namespace org_key_text {
// The settings section's rows. The row of a file taken without a signature shows only in a build that
// takes such files.
std::vector<AccountSummary::Row> rows(const OrgKeyState& state,
                                      org_key::EmptyTrust emptyTrust = org_key::buildEmptyTrust());
}  // namespace org_key_text

namespace institution {
// The empty name, a name of at most 32 bytes of ASCII letters, digits, ".", "_" and "-" as it is, any other
// "<invalid>".
std::string label(std::string_view name);
}  // namespace institution

}  // namespace quv
