/*
 * Builds the app's server and address settings from the information dictionary and the
 * environment, then picks the MCP servers for the signed-in account. load() first decides between
 * a development and a release build, as that choice sets the address rule, the source of the
 * organisation keys and the privacy rows. with() lays an imported organisation key over a copy,
 * and servers() and mcpServers() read whatever that copy holds. A value that fails its check is
 * treated as absent, not reported.
 */
#include "core/settings/build_settings.h"

#include "core/settings/build_info.h"
#include "engine/account/org_key.h"
#include "engine/base/text.h"
#include "engine/mcp/personal_dispatch.h"
#include "engine/net/strict_url.h"

namespace quv {

// load() picks rows by position, so the order is fixed: 0 is the client, 1 to 4 are issuer and API
// pairs, 5 to 7 the personal services, and 8 to 11 the privacy pairs. A row inserted in the middle
// shifts each later index.
const std::array<std::pair<std::string_view, std::string_view>, 12> BuildSettings::keys{{
    {"QuvDesktopOIDCClientID", "QUV_DESKTOP_OIDC_CLIENT_ID"},
    {"QuvDesktopOrgOIDCIssuer", "QUV_DESKTOP_ORG_OIDC_ISSUER"},
    {"QuvDesktopOrgAPIURL", "QUV_DESKTOP_ORG_API_URL"},
    {"QuvDesktopPersonalOIDCIssuer", "QUV_DESKTOP_PERSONAL_OIDC_ISSUER"},
    {"QuvDesktopPersonalAPIURL", "QUV_DESKTOP_PERSONAL_API_URL"},
    {"QuvDesktopPersonalDispatchURL", "QUV_DESKTOP_PERSONAL_DISPATCH_URL"},
    {"QuvDesktopPersonalVoiceURL", "QUV_PERSONAL_VOICE_MCP_URL"},
    {"QuvDesktopPersonalRagURL", "QUV_PERSONAL_RAG_MCP_URL"},
    {"QuvDesktopPrivacyURLDevPersonal", "QUV_PRIVACY_URL_DEV_PERSONAL"},
    {"QuvDesktopPrivacyURLDevOrg", "QUV_PRIVACY_URL_DEV_ORG"},
    {"QuvDesktopPrivacyURLProdPersonal", "QUV_PRIVACY_URL_PROD_PERSONAL"},
    {"QuvDesktopPrivacyURLProdOrg", "QUV_PRIVACY_URL_PROD_ORG"},
}};

namespace {

using KeyRow = std::pair<std::string_view, std::string_view>;

// Holds references only, so it must not outlive the dictionary and environment passed to load().
struct Lookup {
  const std::optional<InfoDictionary>& info;
  const Environment& environment;

  std::optional<std::string> operator()(const KeyRow& row) const { return (*this)(row.first, row.second); }

  // The dictionary's text, else the variable's value; trimmed, and absent when empty. A dictionary text
  // that trims to empty hides the variable; a dictionary value that is not a text does not.
  std::optional<std::string> operator()(std::string_view key, std::string_view variable) const {
    std::optional<std::string> taken;
    if (info) {
      if (auto it = info->find(key); it != info->end() && it->second.isString()) taken = *it->second.asString();
    }
    if (!taken) {
      if (auto it = environment.find(std::string(variable)); it != environment.end()) taken = it->second;
    }
    if (!taken) return std::nullopt;
    std::string trimmed(text::trim(*taken, text::TrimSet::whitespacesAndNewlines));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
  }
};

// Sign-in issuer and API addresses: https only in a release build (the text itself must begin with the
// lower-case prefix); https or http in a development build. The scheme is compared as written.
bool passesAddressRule(const std::string& text, bool dev) {
  if (!strict_url::parse(text)) return false;
  // The text up to the first colon, in its own letter case: "HTTPS" matches neither comparison and
  // is refused in both kinds of build.
  const std::string_view scheme = std::string_view(text).substr(0, text.find(':'));
  if (!dev) return text.starts_with("https://") && scheme == "https";
  return scheme == "https" || scheme == "http";
}

std::optional<SignInServer> server(const Lookup& lookup, const std::optional<std::string>& clientID, bool dev,
                                   const KeyRow& issuerRow, const KeyRow& apiRow, std::string_view id,
                                   std::string_view name) {
  auto issuer = lookup(issuerRow);
  auto api = lookup(apiRow);
  // A server is all or nothing: one missing or refused address drops the whole entry, never
  // leaving it half filled.
  if (!clientID || !issuer || !api) return std::nullopt;
  if (!passesAddressRule(*issuer, dev) || !passesAddressRule(*api, dev)) return std::nullopt;
  return SignInServer{std::string(id), std::string(name), *issuer, *clientID, *api, std::nullopt};
}

// Turns a value that fails the check into an absent one, so later code tests only for presence.
template <class Check>
std::optional<std::string> checked(std::optional<std::string> value, Check check) {
  if (value && !check(*value)) return std::nullopt;
  return value;
}

bool isPrivacyURL(const std::string& text) { return app_info_links::privacyURL(text).has_value(); }

}  // namespace

BuildSettings BuildSettings::load(const std::optional<InfoDictionary>& info, const Environment& environment) {
  // A missing or unreadable version counts as a release, so doubt leads to the stricter rules.
  const bool dev = !isRelease(info);
  const Lookup lookup{info, environment};
  BuildSettings settings;
  settings.clientID = lookup(keys[0]);
  // Only presence counts: any text that is not blank, even "0", turns this on and leaves the three
  // personal service addresses unset.
  const bool institution = lookup("QuvDesktopInstitution", "QUV_DESKTOP_INSTITUTION").has_value();

  const JSONValue* listed = nullptr;
  if (info) {
    // Read without Lookup, so the text is neither trimmed nor dropped when blank: an empty
    // dictionary text still takes precedence over the variable and the built-in keys.
    if (auto it = info->find("QuvDesktopOrgPublicKeys"); it != info->end() && it->second.isString()) {
      listed = &it->second;
    }
  }
  auto variable = environment.find("QUV_DESKTOP_ORG_PUBLIC_KEYS");
  if (listed) {
    settings.orgPublicKeys = *listed->asString();
  } else if (dev && variable != environment.end()) {
    // Reached in a development build only; a release build passes over the variable and uses the
    // built-in keys.
    settings.orgPublicKeys = variable->second;
  } else {
    settings.orgPublicKeys = std::string(org_key::builtInPublicKeys());
  }

  settings.organization = server(lookup, settings.clientID, dev, keys[1], keys[2], organizationID, organizationName);
  settings.personal = server(lookup, settings.clientID, dev, keys[3], keys[4], personalID, personalName);

  if (!institution) {
    settings.personalDispatchURL = checked(lookup(keys[5]), personal_dispatch::isValidURL);
    settings.personalVoiceURL = checked(lookup(keys[6]), default_mcp::isValidURL);
    settings.personalRagURL = checked(lookup(keys[7]), default_mcp::isValidURL);
  }

  const std::size_t personalRow = dev ? 8 : 10;  // the development or the release build's two privacy rows
  settings.privacyURLs.personal = checked(lookup(keys[personalRow]), isPrivacyURL);
  settings.privacyURLs.organization = checked(lookup(keys[personalRow + 1]), isPrivacyURL);
  return settings;
}

BuildSettings BuildSettings::loadProcess() { return load(build_info::dictionary(), currentEnvironment()); }

// Works on a copy, so the build's own values remain available when the key state changes again. An
// imported key replaces the organisation even if the build had none, a broken one removes it, and
// any other state changes nothing. The personal settings stay the same throughout.
BuildSettings BuildSettings::with(const OrgKeyState& state) const {
  BuildSettings out = *this;
  if (const auto* imported = std::get_if<OrgKeyState::Imported>(&state.value)) {
    out.organization = imported->server;
    // The key file marks a missing address by an empty text, while the settings use an absent
    // value; the same goes for the next line.
    out.orgDispatchURL = imported->file.dispatchURL.empty() ? std::nullopt : std::optional(imported->file.dispatchURL);
    out.orgUpdateURL = imported->file.updateURL.empty() ? std::nullopt : std::optional(imported->file.updateURL);
    out.orgUpdateAllowInsecure = imported->file.updateAllowInsecure;
    out.orgMCP = imported->file.mcp;
  } else if (std::holds_alternative<OrgKeyState::Broken>(state.value)) {
    out.organization.reset();
    out.orgMCP.clear();
  }
  return out;
}

std::vector<SignInServer> BuildSettings::servers() const {
  std::vector<SignInServer> out;
  if (organization) out.push_back(*organization);
  if (personal) out.push_back(*personal);
  return out;
}

std::vector<MCPServerConfig> BuildSettings::mcpServers(const std::vector<MCPServerConfig>& configured,
                                                       const std::optional<SignInServer>& signedInTo,
                                                       const ChannelAttach& attach) const {
  // The hook may be an empty function, in which case the list passes through unchanged.
  auto withChannel = [&](std::vector<MCPServerConfig> list) { return attach ? attach(std::move(list)) : list; };
  // Matched by id against the servers held now. If a broken key has removed the organisation, an
  // organisation sign-in matches neither branch and gets the last return.
  if (signedInTo && organization && organization->id == signedInTo->id) {
    auto list = default_mcp::servers(configured, orgMCP);
    return withChannel(personal_dispatch::servers(list, orgDispatchURL, false));
  }
  if (signedInTo && personal && personal->id == signedInTo->id) {
    std::vector<default_mcp::Server> defaults;
    if (personalVoiceURL) defaults.push_back({std::string(default_mcp::voiceName), *personalVoiceURL});
    if (personalRagURL) defaults.push_back({std::string(default_mcp::ragName), *personalRagURL});
    auto list = default_mcp::servers(configured, defaults);
    return withChannel(personal_dispatch::servers(list, personalDispatchURL, true));
  }
  // Signed out, or signed in to a server not held here: no default servers, no dispatch entry and
  // no channel hook.
  return default_mcp::servers(configured, {});
}

// Gives false only for a text that parses as a development version; a missing dictionary, a
// missing key, a value of another type and an unparsable text all give true.
bool BuildSettings::isRelease(const std::optional<InfoDictionary>& info) {
  if (!info) return true;
  auto it = info->find(versionKey);
  if (it == info->end() || !it->second.isString()) return true;
  return isRelease(AppVersion::parse(*it->second.asString()));
}

bool BuildSettings::isRelease(const std::optional<AppVersion>& version) { return !version || !version->isDev(); }

bool BuildSettings::isDevVersionText(std::string_view text) {
  auto version = AppVersion::parse(text);
  // Comparing with the version written back out accepts only the canonical spelling; a text that
  // parses but prints differently is refused.
  return version && version->isDev() && version->description() == text;
}

}  // namespace quv
