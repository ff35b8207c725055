// UpdateDownload: the downloads of a release over the process's HTTP session. Each request waits at most
// 60 s for progress; redirects are followed by hand, and every hop must pass org_key::redirectAllowed (never
// down from https, never off http and https) before it is requested, so a refused hop reaches no server. The
// refusal comes before any look at the status.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/update/app_version.h"
#include "core/update/check/update_error.h"
#include "core/update/check/update_source.h"

namespace quv {

struct UpdateDownload {
  UpdateDownload() = delete;

  static constexpr std::chrono::seconds idleLimit{60};
  static constexpr std::string_view sumsName = "sha256sums.txt";
  static constexpr std::string_view signatureName = "sha256sums.txt.sig";

  // GET `url` into `destination`. The bytes go to a new private file beside it (created exclusively, 0600),
  // which replaces `destination` on status 200 and is removed otherwise. Any status but 200 fails with the
  // requested name and the status; a transport failure with the session's text.
  static std::expected<void, UpdateError> file(const std::string& url, const std::filesystem::path& destination,
                                               std::stop_token stop = {});
  // The text of a signature file, read no further than 4,096 bytes; nothing when the server has none (404).
  // Larger or not UTF-8: the signature is invalid.
  static std::expected<std::optional<std::string>, UpdateError> signature(const std::string& url,
                                                                          std::stop_token stop = {});

  // A checksum list that verified against the keys, with its signature.
  struct ProvenSums {
    std::string sums;
    std::string signature;
  };
  // Downloads the version's "sha256sums.txt" and its signature into `folder` (which must exist) and proves
  // them. Without a signature, or with one that does not verify, the list is removed again; a list that
  // verifies but is not UTF-8 text is removed too. The signature is kept beside the list as
  // "sha256sums.txt.sig", for the install to prove it again.
  static std::expected<ProvenSums, UpdateError> verifiedSums(const UpdateSource& source, const AppVersion& version,
                                                             const std::filesystem::path& folder,
                                                             const std::vector<std::string>& keys,
                                                             std::stop_token stop = {});
};

}  // namespace quv
