/*
 * Checks how build settings are put together from an info dictionary and environment variables,
 * and what is derived from them afterwards. The helpers at the top make a release or development
 * dictionary, and the version text in it decides which address rules and which variables apply.
 * Tests pass that dictionary to load, then in some cases put an organisation key state on top
 * through BuildSettings::with, and finally ask mcpServers for the list belonging to the signed-in
 * server. Each step returns a new value, so an earlier result stays usable as the baseline for
 * comparison. The last test covers the privacy link helpers separately, without loading settings.
 */
#include "core/settings/build_settings.h"

#include <gtest/gtest.h>

#include "core/settings/build_info.h"
#include "engine/account/org_key.h"

namespace quv {
namespace {

InfoDictionary release(JSONObject more = {}) {
  more.emplace("CFBundleShortVersionString", "1.4.0");
  return more;
}
InfoDictionary dev(JSONObject more = {}) {
  more.emplace("CFBundleShortVersionString", "1.4.0-dev.3");
  return more;
}

// The personal issuer is padded with a space and a newline on purpose: a later check expects it
// back trimmed. There are no dispatch, voice or RAG addresses here, so tests that need them add
// them through with().
const JSONObject kServers{{"QuvDesktopOIDCClientID", "quv-desktop"},
                          {"QuvDesktopOrgOIDCIssuer", "https://sso.example.org/realms/org"},
                          {"QuvDesktopOrgAPIURL", "https://api.example.org"},
                          {"QuvDesktopPersonalOIDCIssuer", " https://sso.example.com/realms/me\n"},
                          {"QuvDesktopPersonalAPIURL", "https://api.example.com"}};

// Entries in `more` win over those in `base`. Both come in by value, so the shared kServers
// constant is never altered by a case that overrides one of its keys.
JSONObject with(JSONObject base, JSONObject more) {
  for (auto& [key, value] : more) base.insert_or_assign(key, value);
  return base;
}

// Keeps the order servers() gives, so the comparisons also pin that the organisation comes before
// the personal server.
std::vector<std::string> ids(const BuildSettings& settings) {
  std::vector<std::string> out;
  for (const auto& server : settings.servers()) out.push_back(server.id);
  return out;
}

TEST(BuildSettings, ServersNeedTheClientIDAndAddressesThatFitTheBuild) {
  struct Case {
    std::string name;
    // nullopt means no dictionary at all, which differs from a dictionary that lacks the key or
    // holds a blank value.
    std::optional<InfoDictionary> info;
    Environment environment;
    std::vector<std::string> servers;
  };
  // A text value in the dictionary hides the variable even when it is blank, while a value of
  // another type does not: client ID " \n" yields no servers, but 7 falls through to "from-env"
  // and yields both. Without a client ID both servers go; one unfit address removes just the
  // server it belongs to. Plain http passes in a development build only, and a capital HTTPS
  // scheme is refused in both kinds of build.
  const Case cases[] = {
      {"all present, release", release(kServers), {}, {"organization", "personal"}},
      {"no client id", release(with(kServers, {{"QuvDesktopOIDCClientID", "  "}})), {}, {}},
      {"blank dictionary client id hides the variable",
       release(with(kServers, {{"QuvDesktopOIDCClientID", " \n"}})),
       {{"QUV_DESKTOP_OIDC_CLIENT_ID", "from-env"}},
       {}},
      {"a number in the dictionary is ignored for the variable",
       release(with(kServers, {{"QuvDesktopOIDCClientID", 7}})),
       {{"QUV_DESKTOP_OIDC_CLIENT_ID", "from-env"}},
       {"organization", "personal"}},
      {"http issuer in a release build",
       release(with(kServers, {{"QuvDesktopOrgOIDCIssuer", "http://sso.example.org"}})),
       {},
       {"personal"}},
      {"http issuer in a development build",
       dev(with(kServers, {{"QuvDesktopOrgOIDCIssuer", "http://sso.example.org"}})),
       {},
       {"organization", "personal"}},
      {"capital scheme in a release build",
       release(with(kServers, {{"QuvDesktopPersonalAPIURL", "HTTPS://api.example.com"}})),
       {},
       {"organization"}},
      {"capital scheme in a development build",
       dev(with(kServers, {{"QuvDesktopPersonalAPIURL", "HTTPS://api.example.com"}})),
       {},
       {"organization"}},
      {"not a URL", release(with(kServers, {{"QuvDesktopOrgAPIURL", "https://"}})), {}, {"personal"}},
      {"environment only",
       std::nullopt,
       {{"QUV_DESKTOP_OIDC_CLIENT_ID", "c"},
        {"QUV_DESKTOP_PERSONAL_OIDC_ISSUER", "https://sso.example.com"},
        {"QUV_DESKTOP_PERSONAL_API_URL", "https://api.example.com"}},
       {"personal"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(BuildSettings::load(c.info, c.environment)), c.servers);
  }
  // The table compares ids only, so the individual fields, including the trimmed issuer, are
  // checked here.
  const auto settings = BuildSettings::load(release(kServers), {});
  ASSERT_TRUE(settings.personal.has_value());
  EXPECT_EQ(*settings.personal, (SignInServer{"personal", "개인", "https://sso.example.com/realms/me", "quv-desktop",
                                              "https://api.example.com", std::nullopt}));
  EXPECT_EQ(settings.organization->name, "조직");
  EXPECT_EQ(settings.clientID, "quv-desktop");
}

TEST(BuildSettings, PublicKeysDispatchAndPrivacyAddresses) {
  // The expected text is read from the engine, so replacing the built-in keys does not break this
  // test.
  const std::string builtIn(org_key::builtInPublicKeys());
  struct Case {
    std::string name;
    std::optional<InfoDictionary> info;
    Environment environment;
    std::string keys;
  };
  // Unlike the addresses, key text is taken as it stands: " env-key " keeps its spaces. An empty
  // dictionary entry still counts as set and gives "", not the built-in keys. With no dictionary
  // the build counts as a release, so the built-in keys apply.
  const Case keyCases[] = {
      {"release ignores the variable", release(), {{"QUV_DESKTOP_ORG_PUBLIC_KEYS", "env-key"}}, builtIn},
      {"development takes the variable untrimmed", dev(), {{"QUV_DESKTOP_ORG_PUBLIC_KEYS", " env-key "}}, " env-key "},
      {"the dictionary wins, even empty",
       dev({{"QuvDesktopOrgPublicKeys", ""}}),
       {{"QUV_DESKTOP_ORG_PUBLIC_KEYS", "env-key"}},
       ""},
      {"nothing set", std::nullopt, {}, builtIn},
  };
  for (const auto& c : keyCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildSettings::load(c.info, c.environment).orgPublicKeys, c.keys);
  }

  const JSONObject addresses{{"QuvDesktopPersonalDispatchURL", "https://dispatch.example.com/mcp"},
                             {"QuvDesktopPersonalVoiceURL", "https://voice.example.com/mcp"},
                             {"QuvDesktopPersonalRagURL", "https://rag.example.com/mcp"}};
  auto loaded = BuildSettings::load(release(with(kServers, addresses)), {});
  EXPECT_EQ(loaded.personalDispatchURL, "https://dispatch.example.com/mcp");
  EXPECT_EQ(loaded.personalVoiceURL, "https://voice.example.com/mcp");
  EXPECT_EQ(loaded.personalRagURL, "https://rag.example.com/mcp");
  EXPECT_FALSE(loaded.orgDispatchURL.has_value());

  // Setting the institution entry removes the three personal service addresses, yet personal
  // sign-in remains available.
  auto institution =
      BuildSettings::load(release(with(with(kServers, addresses), {{"QuvDesktopInstitution", "x"}})), {});
  EXPECT_FALSE(institution.personalDispatchURL.has_value());
  EXPECT_FALSE(institution.personalVoiceURL.has_value());
  EXPECT_FALSE(institution.personalRagURL.has_value());
  EXPECT_TRUE(institution.personal.has_value());

  // No client ID is given, so the voice address is judged on its own, without any sign-in server.
  // A missing host, a space in the path and plain http in a release build each leave it absent.
  for (const char* voice : {"https://", "https://voice.example.com/a b", "http://voice.example.com/mcp"}) {
    EXPECT_FALSE(BuildSettings::load(release({{"QuvDesktopPersonalVoiceURL", voice}}), {}).personalVoiceURL) << voice;
  }

  // Release builds read the PROD pair and development builds the DEV pair. The http address drops
  // out, leaving the organisation's entry empty, while the padded one is trimmed and keeps its
  // capital scheme, which a server address could not have.
  const Environment privacy{{"QUV_PRIVACY_URL_DEV_PERSONAL", "https://dev.example.com/privacy"},
                            {"QUV_PRIVACY_URL_PROD_PERSONAL", "https://example.com/privacy"},
                            {"QUV_PRIVACY_URL_PROD_ORG", "http://example.com/org-privacy"},
                            {"QUV_PRIVACY_URL_DEV_ORG", " HTTPS://dev.example.com/org "}};
  EXPECT_EQ(BuildSettings::load(release(), privacy).privacyURLs,
            (PrivacyURLs{"https://example.com/privacy", std::nullopt}));
  EXPECT_EQ(BuildSettings::load(dev(), privacy).privacyURLs,
            (PrivacyURLs{"https://dev.example.com/privacy", "HTTPS://dev.example.com/org"}));
}

TEST(BuildSettings, AnOrganisationKeyFileAdjustsTheSettings) {
  const auto base = BuildSettings::load(release(kServers), {});
  // A default key state means no key file, and must leave the settings equal to what was loaded.
  EXPECT_EQ(base.with(OrgKeyState{}), base);

  // Differs from the build's own organisation server in each address, the name and the client ID,
  // so the later comparison shows the whole entry was replaced, not merged.
  const SignInServer fileServer{
      "organization", "Acme", "https://sso.acme.example", "acme-desktop", "https://api.acme.example", "openid"};
  // dispatchURL is left untouched so that its empty default can be seen to become an absent value.
  OrgKeyFile file;
  file.updateURL = "https://updates.acme.example";
  file.updateAllowInsecure = true;
  file.mcp = {{"wiki", "https://wiki.acme.example/mcp"}};
  const auto imported = base.with(OrgKeyState{OrgKeyState::Imported{file, fileServer}});
  EXPECT_EQ(imported.organization, fileServer);
  EXPECT_FALSE(imported.orgDispatchURL.has_value()) << "an empty dispatch address stays absent";
  EXPECT_EQ(imported.orgUpdateURL, "https://updates.acme.example");
  EXPECT_TRUE(imported.orgUpdateAllowInsecure);
  EXPECT_EQ(imported.orgMCP, file.mcp);
  EXPECT_EQ(imported.personal, base.personal);
  EXPECT_EQ(imported.orgPublicKeys, base.orgPublicKeys);

  // Applied on top of the imported settings to show what a broken file takes away: the
  // organisation server and its MCP entries go, but the update address stays.
  auto broken = imported.with(OrgKeyState{OrgKeyState::Broken{"org: key file x: bad signature"}});
  EXPECT_FALSE(broken.organization.has_value());
  EXPECT_TRUE(broken.orgMCP.empty());
  EXPECT_EQ(broken.orgUpdateURL, imported.orgUpdateURL);
  // The organisation server that came with the build is dropped too, so a broken key file does not
  // fall back to it.
  EXPECT_FALSE(base.with(OrgKeyState{OrgKeyState::Broken{"x"}}).organization.has_value());
}

std::vector<std::string> names(const std::vector<MCPServerConfig>& list) {
  std::vector<std::string> out;
  for (const auto& config : list) out.push_back(config.name);
  return out;
}

TEST(BuildSettings, TheSignedInServerBringsItsServersAndTheChannelComesLast) {
  auto settings =
      BuildSettings::load(release(with(kServers, {{"QuvDesktopPersonalDispatchURL", "https://dispatch.example.com/mcp"},
                                                  {"QuvDesktopPersonalVoiceURL", "https://voice.example.com/mcp"}})),
                          {});
  OrgKeyFile file;
  file.dispatchURL = "https://dispatch.acme.example/mcp";
  file.mcp = {{"wiki", "https://wiki.acme.example/mcp"}};
  // Passing the organisation server already loaded keeps sign-in unchanged; only the file's
  // dispatch address and wiki entry are new.
  settings = settings.with(OrgKeyState{OrgKeyState::Imported{file, *settings.organization}});

  // The disabled entry must be missing from each list below.
  const std::vector<MCPServerConfig> configured{{.name = "mine", .command = "mine-server"},
                                                {.name = "off", .disabled = true}};
  int attached = 0;
  // Appends to whatever it receives, so finding dispatch-orch at the end shows that the channel is
  // attached after the other entries are in place.
  const BuildSettings::ChannelAttach attach = [&](std::vector<MCPServerConfig> list) {
    ++attached;
    list.push_back({.name = "dispatch-orch", .url = "https://x/mcp/orch", .auth = "org"});
    return list;
  };
  // Dispatch precedes the user's configured servers and the key file's entries follow them. For
  // the personal server, the one dispatch address gives two entries, and voice takes the place of
  // wiki.
  EXPECT_EQ(names(settings.mcpServers(configured, settings.organization, attach)),
            (std::vector<std::string>{"dispatch", "mine", "wiki", "dispatch-orch"}));
  EXPECT_EQ(names(settings.mcpServers(configured, settings.personal, attach)),
            (std::vector<std::string>{"dispatch-bugs", "dispatch", "mine", "voice", "dispatch-orch"}));
  EXPECT_EQ(attached, 2);
  // An id that is neither organisation nor personal is treated like being signed out: only the
  // enabled configured server remains, and the callback is not run, so the count stays at 2.
  const SignInServer stranger{"other", "x", "https://a", "c", "https://b", std::nullopt};
  EXPECT_EQ(names(settings.mcpServers(configured, stranger, attach)), std::vector<std::string>{"mine"});
  EXPECT_EQ(names(settings.mcpServers(configured, std::nullopt, attach)), std::vector<std::string>{"mine"});
  EXPECT_EQ(attached, 2);

  // The personal server without voice or RAG addresses still gets its dispatch servers.
  auto bare = BuildSettings::load(
      release(with(kServers, {{"QuvDesktopPersonalDispatchURL", "https://dispatch.example.com/mcp"}})), {});
  EXPECT_EQ(names(bare.mcpServers({}, bare.personal, {})), (std::vector<std::string>{"dispatch-bugs", "dispatch"}));
}

TEST(BuildSettings, ReleaseAndDevelopmentBuilds) {
  // Anything not recognisable as a development version counts as a release, including no
  // dictionary, the short "1.4" and a number instead of text. That way the stricter address rules
  // are the default.
  EXPECT_TRUE(BuildSettings::isRelease(std::optional<InfoDictionary>()));
  EXPECT_TRUE(BuildSettings::isRelease(release()));
  EXPECT_TRUE(BuildSettings::isRelease(InfoDictionary{{"CFBundleShortVersionString", "1.4"}}));
  EXPECT_TRUE(BuildSettings::isRelease(InfoDictionary{{"CFBundleShortVersionString", 1.4}}));
  EXPECT_FALSE(BuildSettings::isRelease(dev()));
  // isRelease accepts a leading "v" on a development version, whereas isDevVersionText below
  // refuses it. The two are not interchangeable.
  EXPECT_FALSE(BuildSettings::isRelease(InfoDictionary{{"CFBundleShortVersionString", "v1.4.0-dev.3"}}));
  EXPECT_TRUE(BuildSettings::isDevVersionText("1.4.0-dev.3"));
  EXPECT_FALSE(BuildSettings::isDevVersionText("v1.4.0-dev.3"));
  EXPECT_FALSE(BuildSettings::isDevVersionText("1.4.0"));
  // A leading zero in the number after "dev." is refused, so "dev.03" is not another spelling of
  // "dev.3".
  EXPECT_FALSE(BuildSettings::isDevVersionText("1.4.0-dev.03"));
  EXPECT_EQ(BuildSettings::keys.front().second, "QUV_DESKTOP_OIDC_CLIENT_ID");
  EXPECT_EQ(BuildSettings::keys.back().first, "QuvDesktopPrivacyURLProdOrg");

  // This build's own dictionary carries its version, which parses.
  const auto& own = build_info::dictionary();
  // Must stop the test on failure, since the next line looks the key up with at() and dereferences
  // the text.
  ASSERT_TRUE(own.contains("CFBundleShortVersionString"));
  EXPECT_TRUE(AppVersion::parse(*own.at("CFBundleShortVersionString").asString()).has_value());
}

TEST(AppInfoLinks, PrivacyAddressesAreHttpsWithAHost) {
  const std::pair<std::optional<std::string_view>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \n\t", std::nullopt},
      {"https://example.com/privacy", "https://example.com/privacy"},
      {"\n HTTPS://Example.com/p \n", "HTTPS://Example.com/p"},
      {"http://example.com/privacy", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"https://", std::nullopt},
      {"example.com/privacy", std::nullopt},
  };
  for (const auto& [text, address] : cases) {
    EXPECT_EQ(app_info_links::privacyURL(text), address) << text.value_or("(none)");
    // The row shows exactly when an address comes out, so the interface cannot offer a link that
    // leads nowhere.
    EXPECT_EQ(app_info_links::privacyRowVisible(text), address.has_value());
  }
  // The organisation's address only for the organisation's server; every other server, or none, is personal.
  const PrivacyURLs both{" https://p.example/privacy ", "https://o.example/privacy"};
  EXPECT_EQ(app_info_links::privacyURL("organization", both), "https://o.example/privacy");
  EXPECT_EQ(app_info_links::privacyURL("personal", both), "https://p.example/privacy");
  EXPECT_EQ(app_info_links::privacyURL(std::nullopt, both), "https://p.example/privacy");
  // A missing organisation address yields nothing rather than the personal one, so users of that
  // server are not shown another service's policy.
  EXPECT_EQ(app_info_links::privacyURL("organization", PrivacyURLs{"https://p.example/privacy", std::nullopt}),
            std::nullopt);
  EXPECT_EQ(app_info_links::privacyURL("personal", PrivacyURLs{"http://p.example/privacy", std::nullopt}),
            std::nullopt);
}

}  // namespace
}  // namespace quv
