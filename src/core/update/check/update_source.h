// UpdateSource: where this build's updates come from (a Nexus repository, or any web server with its layout,
// holding a release line and a development line), every address of a release in it, and the lookup of the
// newest version of the source's line. Addresses are absolute http or https URL texts.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/settings/loaded_settings.h"
#include "core/update/app_version.h"
#include "core/update/check/update_error.h"
#include "engine/json/json_value.h"
#include "engine/proc/process_spawn.h"

namespace quv {

struct UpdateSource {
  std::string base;  // the repository, normally the server followed by repository/quv-bin/quv-mac
  bool dev = false;  // the source serves the development line

  // The build's own update address in the information dictionary.
  static constexpr std::string_view infoKey = "QuvDesktopUpdateURL";
  // The repository path a server address gets.
  static constexpr std::string_view repositoryPath = "repository/quv-bin/quv-mac";
  // The most bytes of a VERSION answer read; a version text is shorter by at least one.
  static constexpr std::size_t maxVersionBytes = 256;

  // The source of this build, first match wins: for a development build, update.nexusURL of the managed and
  // then the user settings file and QUV_NEXUS_URL (development line); none when the organisation's address
  // is plain http without its key file's permission; the organisation's address through `nexus`; the
  // build's own address, taken unchanged. Never fails: an unusable value is passed over.
  static std::optional<UpdateSource> resolve(const LoadedSettings& settings, const Environment& environment,
                                             const std::optional<std::string>& orgUpdateURL,
                                             bool orgUpdateAllowInsecure, const std::optional<JSONObject>& info,
                                             const std::optional<AppVersion>& current);
  // Why a build has no source to check, for the caller to show: with no current version the build's version
  // text cannot be checked; else a refused plain-http organisation address; else no address at all, with the
  // advice of the build's kind (a release build never reads update.nexusURL).
  static UpdateError unavailable(std::string_view versionText, const std::optional<AppVersion>& current,
                                 const std::optional<std::string>& orgUpdateURL, bool orgUpdateAllowInsecure);
  // A server address as a repository base: trimmed, one trailing "/" dropped, an http or https URL (scheme
  // written in lower case) with a host, followed by the repository path as a path component.
  static std::optional<std::string> nexus(std::string_view text);

  UpdateSource otherLine() const { return UpdateSource{base, !dev}; }
  // What every address hangs from: development builds live in the sibling repository "quv-bin-dev" when the
  // base lies in "quv-bin"; everything else uses the base itself.
  std::string root() const;
  // "release" or "dev".
  std::string_view lineFolder() const { return dev ? "dev" : "release"; }

  std::string latestURL() const;   // <root>/<line>/latest/VERSION
  std::string pointerURL() const;  // <root>/<line>/latest
  // "quv-linux_<v>_<arch>.tar.gz", <arch> the machine this build is for.
  static std::string artifactName(const AppVersion& version);
  std::string artifactURL(const AppVersion& version) const;  // <root>/<line>/<v>/<artifact name>
  std::string sumsURL(const AppVersion& version) const;      // <root>/<line>/<v>/sha256sums.txt
  std::string sigURL(const AppVersion& version) const;       // <root>/<line>/<v>/sha256sums.txt.sig
  // <root>/<line>/<v>, only when that is an https address.
  std::optional<std::string> downloadFolderURL(const AppVersion& version) const;

  // The newest version of the source's line: VERSION, or the "latest" pointer when VERSION is missing. Each
  // request waits at most `timeout` for progress, reads at most 256 bytes of the answer and follows
  // redirects by hand, refusing any hop from https to anything else before it is requested. Requesting
  // `stop` cancels the request under way.
  std::expected<AppVersion, UpdateError> latest(std::chrono::duration<double> timeout,
                                                std::stop_token stop = {}) const;

  friend bool operator==(const UpdateSource&, const UpdateSource&) = default;
};

}  // namespace quv
