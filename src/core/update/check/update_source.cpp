/*
 * Picks the address updates come from, builds the addresses of a release beneath it and asks the
 * server for the newest version. Candidates from settings, environment, organisation and build go
 * through `resolve`, which leaves a base and a line flag; `root` and `lineFolder` turn these into
 * the common start of the addresses. `latest` fetches the version text from there, follows
 * redirects itself and accepts only a version of its own line. Failures come back as finished
 * Korean texts.
 */
#include "core/update/check/update_source.h"

#include "engine/net/curl_library.h"

#include <vector>

#include "core/settings/quv_strings.h"
#include "core/update/check/update_line.h"
#include "engine/account/org_key.h"
#include "engine/base/text.h"
#include "engine/net/key_redirect.h"
#include "engine/net/strict_url.h"

namespace quv {

namespace {

// An absolute http or https URL with a host whose scheme is written in lower case, as the whole text.
std::optional<strict_url::Parts> webAddress(std::string_view text) {
  // The raw text is tested before parsing, so "HTTPS:" is refused whatever the parser makes of the
  // scheme.
  if (!text.starts_with("https:") && !text.starts_with("http:")) return std::nullopt;
  auto parts = strict_url::parse(text);
  if (!parts || (parts->scheme != "https" && parts->scheme != "http")) return std::nullopt;
  return parts;
}

// The URL with one more path component (no second "/" when the path already ends in one).
std::string appending(std::string_view url, std::string_view component) {
  // The component is added to the parsed path, not to the end of the text; a URL that cannot be
  // parsed or rendered again gets a plain "/" join instead.
  auto parts = strict_url::parse(url);
  if (!parts) return std::string(url) + "/" + std::string(component);
  if (!parts->path.ends_with('/')) parts->path += '/';
  parts->path += component;
  return strict_url::render(*parts).value_or(std::string(url) + "/" + std::string(component));
}

// The path's non-empty segments (a trailing "/" names no segment).
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    // "/a/b/" gives "a" and "b". Without a further slash, `find` returns npos, which min lowers to
    // the path's size; `start` then lands one past the size and ends the loop.
    std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// Looks into one named layer instead of a merged view, so `resolve` can leave out the layers it
// does not accept.
std::optional<std::string> settingText(const LoadedSettings& settings, SettingsLayer layer) {
  auto found = settings.layers.find(layer);
  if (found == settings.layers.end()) return std::nullopt;
  const JSONValue* value = LoadedSettings::find({"update", "nexusURL"}, found->second);
  if (!value) return std::nullopt;
  return value->stringValue();
}

UpdateError failure(std::string_view key, const std::map<std::string, std::string>& values = {}) {
  return UpdateError{QuvStrings::t(key, values, "ko")};
}

// The server gave no answer: the only failure a user-started check tries again.
UpdateError connectFailure(std::string cause) {
  return UpdateError{QuvStrings::t("desktop.update.err.connect", {{"cause", std::move(cause)}}, "ko"),
                     UpdateError::Kind::connection};
}

// One GET of the lookup: the final answer after redirects, each hop checked before it is requested.
std::expected<HTTPAnswer, UpdateError> fetch(const std::string& url, std::chrono::duration<double> timeout,
                                             std::stop_token stop) {
  HTTPRequest request;
  request.url = url;
  request.timeout = timeout;
  request.followRedirects = false;  // every hop passes the redirect rule here before it goes out
  for (int hops = 0;; ++hops) {
    auto answer = key_redirect::data(request, stop, UpdateSource::maxVersionBytes);
    if (!answer) {
      const TransportFailure* transport = answer.error().transport();
      return std::unexpected(connectFailure(transport ? transport->message : answer.error().describe()));
    }
    // The next hop is worked out from a copy with following switched on, while the request sent
    // keeps it off. No next request means that this answer is the final one.
    HTTPRequest following = request;
    following.followRedirects = true;
    auto next = key_redirect::follow(following, url, answer->response.status, answer->response.header("Location"));
    if (!next) return std::move(*answer);
    // Each hop is judged against the address the lookup began with, not against the hop before it.
    if (!org_key::redirectAllowed(url, next->url)) return std::unexpected(failure("desktop.update.err.insecureRedirect"));
    // `hops` counts the redirects already followed, so exactly maxRedirects of them are allowed
    // and the one after is refused.
    if (hops + 1 > key_redirect::maxRedirects) {
      // The server did answer, with one redirect too many: the same text, but nothing to wait for.
      return std::unexpected(
          failure("desktop.update.err.connect", {{"cause", net::curlErrorText(CURLE_TOO_MANY_REDIRECTS)}}));
    }
    request = std::move(*next);
    // The new request was derived from the copy that follows redirects, so the flag must be
    // cleared again or the next hop would skip the check above.
    request.followRedirects = false;
  }
}

}  // namespace

std::optional<UpdateSource> UpdateSource::resolve(const LoadedSettings& settings, const Environment& environment,
                                                  const std::optional<std::string>& orgUpdateURL,
                                                  bool orgUpdateAllowInsecure, const std::optional<JSONObject>& info,
                                                  const std::optional<AppVersion>& current) {
  // A build without a readable version is treated like a release build here and never reaches the
  // development settings.
  const bool dev = current && current->isDev();
  if (dev) {
    // Only the administrator's and the user's own files may point a development build elsewhere: a project
    // checkout must not choose where the app installs its updates from.
    for (SettingsLayer layer : {SettingsLayer::managed, SettingsLayer::user}) {
      if (auto text = settingText(settings, layer)) {
        // A value that `nexus` turns down does not end the search; the next layer, and then the
        // environment, still gets its turn.
        if (auto url = nexus(*text)) return UpdateSource{*url, true};
      }
    }
    if (auto variable = environment.find("QUV_NEXUS_URL"); variable != environment.end()) {
      if (auto url = nexus(variable->second)) return UpdateSource{*url, true};
    }
  }
  std::optional<std::string_view> org;
  if (orgUpdateURL) org = *orgUpdateURL;
  // This stands before both remaining candidates: a denied organisation address ends the search
  // and does not fall through to the build's own address.
  if (org_key::updateURLDenied(org, orgUpdateAllowInsecure)) return std::nullopt;
  if (orgUpdateURL) {
    if (auto url = nexus(*orgUpdateURL)) return UpdateSource{*url, dev};
  }
  if (info) {
    if (auto found = info->find(infoKey); found != info->end()) {
      // webAddress only tests the text here. The address is stored as it stands, with no
      // repository path added, unlike those that pass through `nexus`.
      if (const std::string* text = found->second.asString(); text && webAddress(*text)) {
        return UpdateSource{*text, dev};
      }
    }
  }
  return std::nullopt;
}

UpdateError UpdateSource::unavailable(std::string_view versionText, const std::optional<AppVersion>& current,
                                      const std::optional<std::string>& orgUpdateURL, bool orgUpdateAllowInsecure) {
  // This test must come first, since the last line dereferences `current`. The denial test is the
  // same call that `resolve` makes, so the reason shown agrees with its decision.
  if (!current) return failure("desktop.update.err.badBuildVersion", {{"v", std::string(versionText)}});
  std::optional<std::string_view> org;
  if (orgUpdateURL) org = *orgUpdateURL;
  if (org_key::updateURLDenied(org, orgUpdateAllowInsecure)) return failure("desktop.update.err.insecureOrgUrl");
  // Only a development build reads update.nexusURL, so only it is told to set it.
  return failure(current->isDev() ? "desktop.update.err.noSource" : "desktop.update.err.noSourceRelease");
}

std::optional<std::string> UpdateSource::nexus(std::string_view text) {
  text = text::trim(text, text::TrimSet::whitespacesAndNewlines);
  if (text.ends_with('/')) text.remove_suffix(1);
  auto parts = webAddress(text);
  if (!parts || parts->host.empty()) return std::nullopt;
  return appending(text, repositoryPath);
}

std::string UpdateSource::root() const {
  if (!dev) return base;
  auto parts = strict_url::parse(base);
  if (!parts) return base;
  auto names = segments(parts->path);
  // Only the second-to-last segment counts. For "/repository/quv-bin/quv-mac" the loop copies
  // "repository", and the result is "/repository/quv-bin-dev/quv-mac"; with fewer than two
  // segments the base stays as it is.
  if (names.size() < 2 || names[names.size() - 2] != "quv-bin") return base;
  std::string path;
  for (std::size_t i = 0; i + 2 < names.size(); ++i) path += "/" + std::string(names[i]);
  path += "/quv-bin-dev/" + std::string(names.back());
  parts->path = std::move(path);
  return strict_url::render(*parts).value_or(base);
}

std::string UpdateSource::latestURL() const { return appending(pointerURL(), "VERSION"); }

std::string UpdateSource::pointerURL() const { return appending(appending(root(), lineFolder()), "latest"); }

std::string UpdateSource::artifactName(const AppVersion& version) {
  // QUV_BUILD_ARCH is a string literal that the preprocessor supplies and the compiler joins to
  // its neighbours.
  return "quv-linux_" + version.description() + "_" QUV_BUILD_ARCH ".tar.gz";
}

std::string UpdateSource::artifactURL(const AppVersion& version) const {
  return appending(appending(appending(root(), lineFolder()), version.description()), artifactName(version));
}

std::string UpdateSource::sumsURL(const AppVersion& version) const {
  // The list, its signature and the archive share one folder per version, so the three methods
  // must build the same prefix.
  return appending(appending(appending(root(), lineFolder()), version.description()), "sha256sums.txt");
}

std::string UpdateSource::sigURL(const AppVersion& version) const {
  return appending(appending(appending(root(), lineFolder()), version.description()), "sha256sums.txt.sig");
}

std::optional<std::string> UpdateSource::downloadFolderURL(const AppVersion& version) const {
  std::string folder = appending(appending(root(), lineFolder()), version.description());
  // The finished address is tested, not the base, so the answer holds for exactly the text that is
  // returned.
  if (!folder.starts_with("https:")) return std::nullopt;
  return folder;
}

std::expected<AppVersion, UpdateError> UpdateSource::latest(std::chrono::duration<double> timeout,
                                                            std::stop_token stop) const {
  auto answer = fetch(latestURL(), timeout, stop);
  if (!answer) return std::unexpected(answer.error());
  // Only a 404 leads to the second address; other statuses go straight to the test for 200 below.
  // The pointer's answer then replaces the first and is read in the same way.
  if (answer->response.status == 404) {
    answer = fetch(pointerURL(), timeout, stop);
    if (!answer) return std::unexpected(answer.error());
    if (answer->response.status == 404) {
      return std::unexpected(failure("desktop.update.err.lineMissing", {{"line", UpdateLine::name(dev)}}));
    }
  }
  if (answer->response.status != 200) {
    return std::unexpected(
        failure("desktop.update.err.serverStatus", {{"status", std::to_string(answer->response.status)}}));
  }
  const std::string& body = answer->body;
  // The limit can cut a character in half, so the bytes are repaired before they are parsed or
  // shown.
  const std::string decoded = text::repairUTF8(std::string_view(body).substr(0, maxVersionBytes));
  // A body of exactly 256 bytes counts as possibly cut, so the longest text accepted is 255 bytes;
  // a cut version could otherwise parse as a different one.
  const bool whole = !answer->bodyTruncated && body.size() < maxVersionBytes;
  auto version = whole ? AppVersion::parse(decoded) : std::nullopt;
  // A valid version of the other line is refused too, with a text of its own.
  if (version && version->isDev() == dev) return *version;
  const std::string what = version ? QuvStrings::t("desktop.update.err.notLine", {{"line", UpdateLine::name(dev)}}, "ko")
                                   : QuvStrings::t("desktop.update.err.notVersion", {}, "ko");
  const std::string shown = text::ellipsized(text::trim(decoded, text::TrimSet::whitespacesAndNewlines), 40);
  // The server's text goes in last and by hand, so that a placeholder inside it stays as it came.
  std::string message = QuvStrings::t("desktop.update.err.versionRead", {{"what", what}}, "ko");
  // "{shown}" is 7 characters long; it is still in the message because no value for it was passed
  // above.
  if (auto at = message.find("{shown}"); at != std::string::npos) message.replace(at, 7, shown);
  return std::unexpected(UpdateError{std::move(message)});
}

}  // namespace quv
