/*
 * Checks how an organization key file is opened, verified and read, with files signed on the spot
 * by a test key. The fixture's signedFile() builds the outer JSON around a payload, load() runs it
 * through org_key::load with the fixture's key as the trusted one, and problemOf() turns the
 * outcome into text to compare. Later tests call org_key::open directly to see the step before the
 * payload is parsed, and the last ones need no key at all: they cover the update address,
 * redirects and the sign-in server made from a loaded file. Error texts are compared in full, so a
 * change of wording has to be made here too.
 */
#include "engine/account/org_key.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <chrono>

#include "ed25519_keys.h"
#include "engine/base/base64.h"

namespace quv {
namespace {

using namespace std::chrono;
using namespace std::string_literals;
using org_key::EmptyTrust;
using org_key::Problem;

const std::string kLabel = "acme.quvkey";
// Midnight UTC at the start of June 1. A fixed time keeps the expiry cases from depending on the
// day the tests run: "2026-05-31" is over, "2026-12-31" is still ahead.
const WallTime kNow = sys_days{2026y / June / 1};

// No separator is added, because some messages go on with a colon and others with a space: `rest`
// is ": not signed..." in one case and " has no \"org\"" in another.
std::string prefixed(std::string_view rest) { return "org: key file " + kLabel + std::string(rest); }

const std::string kGoodPayload =
    R"({"org":"acme","auth":{"url":"https://login.acme.test","client_id":"quv-desktop"},"api":{"url":"https://api.acme.test"}})";

// A payload with the good one's required members and `extra` members spliced in (a JSON object's inside).
std::string payloadWith(std::string_view extra) {
  // The comma before `extra` is already there, so `extra` must hold at least one member and no
  // comma at either end. There is no client_id here: load() accepts that, and its absence comes up
  // when server() is asked for a sign-in server without a fallback.
  return R"({"org":"acme","auth":{"url":"https://login.acme.test"},"api":{"url":"https://api.acme.test"},)" +
         std::string(extra) + "}";
}

class OrgKeyTest : public ::testing::Test {
 protected:
  // keys_ is built from key_, which works because key_ is declared first and members are
  // initialized in the order of declaration. Swapping the two declarations would read a key that
  // does not exist yet.
  OrgKeyTest() : keys_{{org_key::keyID(key_.publicKey()), key_.publicKey()}} {}

  // A signed file: "format", base64 "payload" and "sig", and "kid" (the key's own unless given).
  std::string signedFile(std::string_view payload, std::optional<std::string> kid = std::nullopt,
                         std::string_view format = "quv-org-key/1") const {
    // The signature covers the raw payload bytes, not their base64 text. Format and kid are pasted
    // in without JSON escaping, so they must not hold quotes or backslashes; the payload may hold
    // anything, since it travels as base64.
    return R"({"format":")" + std::string(format) + R"(","kid":")" + kid.value_or(org_key::keyID(key_.publicKey())) +
           R"(","payload":")" + base64::encode(payload) + R"(","sig":")" + base64::encode(key_.sign(payload)) + R"("})";
  }
  std::expected<OrgKeyFile, Problem> load(std::string_view bytes, WallTime now = kNow) const {
    // With a trusted key in the list the last argument makes no difference; it matters when the
    // list is empty.
    return org_key::load(bytes, kLabel, keys_, now, EmptyTrust::refuse);
  }
  std::string problemOf(std::string_view bytes) const {
    const auto loaded = load(bytes);
    // An accepted file gives a text that no error message equals, so a case that should fail but
    // loads shows up as a plain mismatch.
    return loaded ? "<accepted>" : loaded.error().message;
  }

  test::Ed25519Key key_;
  org_key::TrustedKeys keys_;
};

TEST_F(OrgKeyTest, AGoodFileGivesEveryField) {
  // The line breaks fall between members, where JSON allows white space. The "unknown" member
  // shows that names the reader does not know are passed over instead of refusing the file.
  const std::string payload =
      R"({"org":"acme","name":"ACME Corp","auth":{"url":"https://login.acme.test","client_id":"quv-desktop",
          "scopes":"openid email"},"api":{"url":"https://api.acme.test/v1"},
          "update":{"url":"https://updates.acme.test/quv","allow_insecure":true},
          "dispatch":{"url":"https://dispatch.acme.test/mcp"},"remote":{"enabled":true},
          "mcp":[{"name":"docs","url":"https://mcp.acme.test/docs"},{"name":"search.v2","url":"https://s.acme.test"}],
          "expires":"2026-12-31","unknown":[1,2]})";
  const auto loaded = load(signedFile(payload));
  ASSERT_TRUE(loaded) << loaded.error().message;
  // The values are given by position, so they must follow the order of OrgKeyFile's fields. The
  // last one does not come from the payload: it is the kid of the outer file.
  const OrgKeyFile expected{"acme",
                            "ACME Corp",
                            "https://login.acme.test",
                            "quv-desktop",
                            "openid email",
                            "https://api.acme.test/v1",
                            "https://updates.acme.test/quv",
                            true,
                            "https://dispatch.acme.test/mcp",
                            true,
                            {{"docs", "https://mcp.acme.test/docs"}, {"search.v2", "https://s.acme.test"}},
                            "2026-12-31",
                            org_key::keyID(key_.publicKey())};
  EXPECT_EQ(*loaded, expected);
}

TEST_F(OrgKeyTest, EveryFailureMessageByteForByte) {
  std::string changed = signedFile(kGoodPayload);
  {
    // Flip one byte of the payload after signing, keeping its base64 well-formed.
    const std::string forged = base64::encode(kGoodPayload.substr(0, 10) + "X" + kGoodPayload.substr(11));
    const std::size_t at = changed.find(base64::encode(kGoodPayload));
    changed.replace(at, forged.size(), forged);
  }
  // Names s0 to s16, one server more than the limit of 16; the names differ so that the count is
  // the one thing wrong.
  std::string seventeen;
  for (int i = 0; i < 17; ++i)
    seventeen += (i ? "," : "") + R"({"name":"s)"s + std::to_string(i) + R"(","url":"https://m"})";

  struct Case {
    std::string what;
    std::string bytes;
    std::string message;
  };
  // Several cases pin down the order of the checks as well. The two base64 cases carry the
  // untrusted kid "x" yet report an invalid file, so decoding comes before the key lookup. "mcp
  // before org" has neither an org nor addresses, yet the complaint is about "mcp". Entries are
  // counted from 0, so the second server is [1]. In "unknown key" the signature itself is good and
  // just the kid is foreign.
  const Case cases[] = {
      {"unsigned", kGoodPayload, prefixed(": not signed \u2014 ask your administrator for a signed key file")},
      {"not JSON at all", "\x01\x02", prefixed(": not signed \u2014 ask your administrator for a signed key file")},
      {"format", signedFile(kGoodPayload, std::nullopt, "quv-org-key/2"),
       prefixed(": unknown format \"quv-org-key/2\" (want quv-org-key/1)")},
      {"payload not base64", R"({"format":"quv-org-key/1","payload":"not base64!","sig":"","kid":"x"})",
       prefixed(": not a valid quv-org-key/1 file")},
      {"sig not base64", R"({"format":"quv-org-key/1","payload":"","sig":"AAA","kid":"x"})",
       prefixed(": not a valid quv-org-key/1 file")},
      {"unknown key", signedFile(kGoodPayload, "0011223344556677"),
       prefixed(": signed with an unknown key (0011223344556677) \u2014 this quv build does not trust it")},
      {"changed payload", changed,
       prefixed(": the signature does not match \u2014 the file was changed after signing")},
      {"payload not an object", signedFile("[1]"), prefixed(" is not valid JSON")},
      {"payload not JSON", signedFile("{"), prefixed(" is not valid JSON")},
      {"mcp type", signedFile(payloadWith(R"("mcp":{})")),
       prefixed(": \"mcp\" must be a list of {\"name\", \"url\"} objects")},
      {"mcp count", signedFile(payloadWith(R"("mcp":[)" + seventeen + "]")),
       prefixed(": \"mcp\" has more than 16 servers")},
      {"mcp entry", signedFile(payloadWith(R"("mcp":[{"name":"a","url":"https://a"},{"name":1,"url":"https://b"}])")),
       prefixed(": \"mcp\" [1] needs a \"name\" and a \"url\" (text)")},
      {"mcp entry not an object", signedFile(payloadWith(R"("mcp":["docs"])")),
       prefixed(": \"mcp\" [0] needs a \"name\" and a \"url\" (text)")},
      {"mcp name", signedFile(payloadWith(R"("mcp":[{"name":"dispatch","url":"https://a"}])")),
       prefixed(": \"mcp\" [0]: the name must start with a letter or digit and have letters, digits, \".\", \"_\", "
                "\"-\" only (64 at most), not dispatch or dispatch-bugs")},
      {"mcp twice", signedFile(payloadWith(R"("mcp":[{"name":"a","url":"https://a"},{"name":"a","url":"https://b"}])")),
       prefixed(": \"mcp\" [1]: the name is listed twice")},
      {"mcp url", signedFile(payloadWith(R"("mcp":[{"name":"a","url":"http://a"}])")),
       prefixed(": \"mcp\" [0]: the url must be an https address of URL-safe characters")},
      {"mcp before org", signedFile(R"({"mcp":5})"),
       prefixed(": \"mcp\" must be a list of {\"name\", \"url\"} objects")},
      {"org", signedFile(R"({"org":"","auth":{"url":"https://l"},"api":{"url":"https://a"}})"),
       prefixed(" has no \"org\"")},
      {"auth.url", signedFile(R"({"org":"acme","auth":"https://l","api":{"url":"https://a"}})"),
       prefixed(" has no \"auth.url\"")},
      {"api.url", signedFile(R"({"org":"acme","auth":{"url":"https://l"},"api":{"url":7}})"),
       prefixed(" has no \"api.url\" (the quv-api address) \u2014 ask your administrator for a new one")},
      {"update.url", signedFile(payloadWith(R"("update":{"url":"https://u/?x=1"})")),
       prefixed(": \"update.url\" must be an http(s) address of URL-safe characters")},
      {"dispatch.url", signedFile(payloadWith(R"("dispatch":{"url":"https://d/api"})")),
       prefixed(": \"dispatch.url\" must be an https address of URL-safe characters ending in /mcp")},
      {"expires form", signedFile(payloadWith(R"("expires":"31.12.2026")")),
       prefixed(": \"expires\" must be YYYY-MM-DD, got \"31.12.2026\"")},
      {"expired", signedFile(payloadWith(R"("expires":"2026-05-31")")),
       prefixed(" expired on 2026-05-31 \u2014 ask your administrator for a new one")},
  };
  for (const auto& c : cases) EXPECT_EQ(problemOf(c.bytes), c.message) << c.what;

  // "AAAA" is well-formed base64 but decodes to 3 bytes, while an Ed25519 public key has 32.
  EXPECT_EQ(org_key::trusted("AAAA").error().message,
            "org: the build's trusted key list is broken \u2014 no organization key file can be checked");
}

TEST_F(OrgKeyTest, TheTrustedKeyList) {
  const test::Ed25519Key second;
  const std::string a = base64::encode(key_.publicKey()), b = base64::encode(second.publicKey());
  // Spaces, tabs and the ideographic space (the bytes E3 80 80) around an entry are dropped, empty
  // entries are skipped, and the first key, listed twice, appears once in the result.
  const auto both = org_key::trusted("  " + a + "\t,, " + b + " ,\xE3\x80\x80" + a + "\xE3\x80\x80,");
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, (org_key::TrustedKeys{{org_key::keyID(key_.publicKey()), key_.publicKey()},
                                         {org_key::keyID(second.publicKey()), second.publicKey()}}));
  EXPECT_EQ(org_key::trusted(""), org_key::TrustedKeys{});
  EXPECT_EQ(org_key::trusted(" , ,"), org_key::TrustedKeys{});
  // One bad entry spoils the whole list, even next to a good key. The entries are a key one byte
  // short, text that is not base64, a trailing line feed (not trimmed, unlike the tab above),
  // base64 without its padding (32 bytes take 44 characters, the last one "="), a key one byte too
  // long, and a space inside an entry.
  for (const std::string& broken : {a + "," + base64::encode(std::string(31, 'k')), a + ",not-base64", a + "\n",
                                   a.substr(0, 43), base64::encode(std::string(33, 'k')), a + " x"}) {
    EXPECT_FALSE(org_key::trusted(broken)) << broken;
  }
  // The key id: the first 8 bytes of the key's SHA-256, as hex.
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(key_.publicKey().data()), 32, digest);
  // Sixteen digits and the final NUL. Each snprintf writes two digits and a NUL that the next one
  // overwrites, so the last NUL lands at index 16.
  char hex[17];
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  EXPECT_EQ(org_key::keyID(key_.publicKey()), std::string(hex));
}

TEST_F(OrgKeyTest, WithoutTrustedKeysNothingIsAcceptedUncheckedUnlessTheBuildSaysSo) {
  const org_key::TrustedKeys none;
  const std::string kid = org_key::keyID(key_.publicKey());
  const std::string file = signedFile(kGoodPayload);
  // A release build: both kinds of file are refused with the texts of a build that trusts other keys.
  EXPECT_EQ(org_key::load(kGoodPayload, kLabel, none, kNow, EmptyTrust::refuse).error().message,
            prefixed(": not signed \u2014 ask your administrator for a signed key file"));
  // The signature is good, but no key is there to check it with, so the file counts as signed by
  // an unknown key and the message names its kid.
  EXPECT_EQ(org_key::load(file, kLabel, none, kNow, EmptyTrust::refuse).error().message,
            prefixed(": signed with an unknown key (" + kid + ") \u2014 this quv build does not trust it"));
  // A development build takes them unchecked: an unsigned file's own bytes, a signed one's payload and kid,
  // even with a signature that does not match.
  const auto unsignedFile = org_key::open(kGoodPayload, none, EmptyTrust::acceptUnchecked);
  // The second field is the key id; an unsigned file has none, so it is empty.
  EXPECT_EQ(unsignedFile, (org_key::Opened{kGoodPayload, ""}));
  EXPECT_EQ(org_key::open(file, none, EmptyTrust::acceptUnchecked), (org_key::Opened{kGoodPayload, kid}));
  // The signature has the right length of 64 bytes but wrong content, and "k1" is not the id of a
  // key in this test. Both pass through because nothing is compared when files are taken
  // unchecked.
  const std::string wrongSig = R"({"format":"quv-org-key/1","kid":"k1","payload":")" + base64::encode(kGoodPayload) +
                               R"(","sig":")" + base64::encode(std::string(64, 's')) + R"("})";
  EXPECT_EQ(org_key::open(wrongSig, none, EmptyTrust::acceptUnchecked), (org_key::Opened{kGoodPayload, "k1"}));
  EXPECT_EQ(org_key::load(kGoodPayload, kLabel, none, kNow, EmptyTrust::acceptUnchecked)->keyID, "");
  // The format and base64 checks still apply.
  EXPECT_EQ(
      org_key::open(signedFile(kGoodPayload, std::nullopt, "v2"), none, EmptyTrust::acceptUnchecked).error().message,
      "unknown format \"v2\" (want quv-org-key/1)");
  // With trusted keys the choice does not matter.
  EXPECT_EQ(org_key::open(kGoodPayload, keys_, EmptyTrust::acceptUnchecked).error().message,
            "not signed \u2014 ask your administrator for a signed key file");
}

TEST(OrgKeyBuild, ThisBuildsSettings) {
  // The build's own key list must always be usable, and only a development build accepts files unchecked.
  EXPECT_TRUE(org_key::trusted(org_key::builtInPublicKeys()));
  // The macro is used as a value, so every build has to define it, with 0 for a build that
  // refuses; leaving it undefined would not compile.
  EXPECT_EQ(org_key::buildEmptyTrust(), QUV_ORG_KEY_UNCHECKED ? EmptyTrust::acceptUnchecked : EmptyTrust::refuse);
}

TEST_F(OrgKeyTest, OpeningEdgeCases) {
  // A missing "payload" is an empty payload, which the signature must still verify; it is then no JSON object.
  const std::string emptyPayload = R"({"format":"quv-org-key/1","kid":")" + org_key::keyID(key_.publicKey()) +
                                   R"(","sig":")" + base64::encode(key_.sign("")) + R"("})";
  // open() stops after the signature and hands back the empty payload; the refusal in the next
  // check comes from load(), which goes on to parse it.
  EXPECT_EQ(org_key::open(emptyPayload, keys_), (org_key::Opened{"", org_key::keyID(key_.publicKey())}));
  EXPECT_EQ(problemOf(emptyPayload), prefixed(" is not valid JSON"));
  // An empty "format" counts as unsigned; a missing "kid" is "".
  EXPECT_EQ(problemOf(R"({"format":"","payload":""})"),
            prefixed(": not signed \u2014 ask your administrator for a signed key file"));
  EXPECT_EQ(problemOf(R"({"format":"quv-org-key/1","payload":"","sig":""})"),
            prefixed(": signed with an unknown key () \u2014 this quv build does not trust it"));
  // A signature of the wrong length does not verify.
  const std::string shortSig = R"({"format":"quv-org-key/1","kid":")" + org_key::keyID(key_.publicKey()) +
                               R"(","payload":")" + base64::encode(kGoodPayload) + R"(","sig":")" +
                               base64::encode(key_.sign(kGoodPayload).substr(0, 63)) + R"("})";
  // The signature here is a genuine one cut from 64 to 63 bytes. It is still well-formed base64,
  // so the file passes the decoding step and fails at verification.
  EXPECT_EQ(problemOf(shortSig), prefixed(": the signature does not match \u2014 the file was changed after signing"));
}

TEST_F(OrgKeyTest, ExpiryIsTheWholeNamedDayInUTC) {
  const std::string file = signedFile(payloadWith(R"("expires":"2026-12-31")"));
  // The last second of the named day still loads and midnight after it does not, so the limit is
  // the start of the following day.
  EXPECT_TRUE(load(file, sys_days{2026y / December / 31} + hours(23) + minutes(59) + seconds(59)));
  EXPECT_EQ(load(file, sys_days{2027y / January / 1}).error().message,
            prefixed(" expired on 2026-12-31 \u2014 ask your administrator for a new one"));
  // The form is strict: four, two and two ASCII digits with hyphens, and a day that exists.
  // 2025-02-30 has the right shape but is no date, and the entry with the D9 bytes spells 2026 in
  // Arabic-Indic digits, which must not count as digits.
  for (const char* bad : {"2026-2-1", "26-12-31", "2025-02-30", "2026-13-01", "2026-00-10", "2026-12-31T00:00:00Z",
                          "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA6-12-31", "2026/12/31"}) {
    EXPECT_EQ(problemOf(signedFile(payloadWith(R"("expires":")" + std::string(bad) + "\""))),
              prefixed(": \"expires\" must be YYYY-MM-DD, got \"" + std::string(bad) + "\""))
        << bad;
  }
  // In the raw string \n is a JSON escape, so the line feed appears when the payload is parsed.
  // The date before it is good, which shows that the match must reach the end of the text.
  EXPECT_EQ(problemOf(signedFile(payloadWith(R"("expires":"2026-12-31\n")"))),
            prefixed(": \"expires\" must be YYYY-MM-DD, got \"2026-12-31\n\""));
  EXPECT_TRUE(load(signedFile(payloadWith(R"("expires":"2028-02-29")"))));  // a leap day
  // Dates past what the clock's nanoseconds hold are still far in the future.
  EXPECT_TRUE(load(signedFile(payloadWith(R"("expires":"2999-12-31")"))));
  EXPECT_TRUE(load(signedFile(payloadWith(R"("expires":"9999-12-31")"))));
}

TEST_F(OrgKeyTest, AddressAndFlagEdgeCases) {
  struct Case {
    std::string extra;
    bool accepted;
  };
  // An update address may be plain http, but its scheme must be in lower case and a host must
  // follow. An empty one is accepted like a missing one. The dispatch address must be https, have
  // a host and end exactly in /mcp, so a trailing slash is refused. A null "mcp" passes, unlike
  // the object {} in the message test.
  const Case cases[] = {
      {R"("update":{"url":"http://updates.acme.test"})", true},
      {R"("update":{"url":"HTTP://updates.acme.test"})", false},
      {R"("update":{"url":"https://"})", false},
      {R"("update":{"url":"ftp://updates.acme.test"})", false},
      {R"("update":{"url":""})", true},
      {R"("dispatch":{"url":"https://a/mcp"})", true},
      {R"("dispatch":{"url":"https:///mcp"})", false},
      {R"("dispatch":{"url":"https://a/mcp/"})", false},
      {R"("dispatch":{"url":"http://a/mcp"})", false},
      {R"("dispatch":{"url":"https://a b/mcp"})", false},
      {R"("mcp":null)", true},
      {R"("mcp":[])", true},
  };
  for (const auto& c : cases) EXPECT_EQ(load(signedFile(payloadWith(c.extra))).has_value(), c.accepted) << c.extra;

  std::string sixteen;
  // Names s0 to s15, exactly the limit, to go with the 17 that are refused.
  for (int i = 0; i < 16; ++i)
    sixteen += (i ? "," : "") + R"({"name":"s)"s + std::to_string(i) + R"(","url":"https://m"})";
  EXPECT_EQ(load(signedFile(payloadWith(R"("mcp":[)" + sixteen + "]")))->mcp.size(), 16u);

  // A flag is on only for the JSON value true. The number 1, the text "true" and a "remote" that
  // is no object all read as off, and the file still loads.
  for (const char* flags : {R"("remote":{"enabled":1},"update":{"allow_insecure":"true"})",
                            R"("remote":{"enabled":"true"},"update":{"allow_insecure":1})", R"("remote":true)"}) {
    const auto loaded = load(signedFile(payloadWith(flags)));
    ASSERT_TRUE(loaded) << flags;
    EXPECT_FALSE(loaded->remoteEnabled) << flags;
    EXPECT_FALSE(loaded->updateAllowInsecure) << flags;
  }
}

TEST(OrgKeyUpdateURL, DeniedOnlyForPlainHTTPWithoutPermission) {
  struct Case {
    std::optional<std::string> url;
    bool allowInsecure;
    bool denied;
  };
  const Case cases[] = {
      {std::nullopt, false, false},
      {"", false, false},
      {"http://updates.acme.test", false, true},
      {"http://updates.acme.test", true, false},
      {"  HTTP://updates.acme.test\n", false, true},
      {"https://updates.acme.test", false, false},
      {"ftp://updates.acme.test", false, false},
      {"updates.acme.test", false, false},
      {"://x", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(org_key::updateURLDenied(c.url, c.allowInsecure), c.denied) << *c.url;
}

TEST(OrgKeyRedirect, NeverDownFromHTTPSAndOnlyHTTP) {
  struct Case {
    std::string requested;
    std::optional<std::string> final;
    bool allowed;
  };
  // A request that began on https may not end on http, whatever the case of the letters, while
  // http may stay on http, even at another host, or move up to https. A final address without a
  // scheme, such as "/relative", is refused; no final address at all is allowed.
  const Case cases[] = {
      {"https://a/x", "https://b/y", true},        {"https://a/x", "http://a/x", false},
      {"HTTPS://a/x", "HTTP://a/x", false},        {"http://a/x", "https://a/x", true},
      {"http://a/x", "http://other/x", true},      {"https://a/x", "file:///etc/passwd", false},
      {"http://a/x", "file:///etc/passwd", false}, {"https://a/x", "/relative", false},
      {"https://a/x", std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(org_key::redirectAllowed(c.requested, c.final), c.allowed) << c.requested << " -> " << *c.final;
  }
}

TEST(OrgKeyServer, TheOrganisationsSignInServer) {
  OrgKeyFile file;
  file.org = "acme";
  file.authURL = "https://login.acme.test/realms/quv";
  file.apiURL = "https://api.acme.test";
  // Without a name the org stands in, "acme", and without a client id of its own the file takes
  // the fallback passed in.
  EXPECT_EQ(file.server("build-client"), (SignInServer{"organization", "acme", "https://login.acme.test/realms/quv",
                                                       "build-client", "https://api.acme.test", std::nullopt}));
  file.name = "ACME";
  file.clientID = "own-client";
  file.scopes = "openid";
  // The file's own client id is enough, so no fallback is needed, and its name now takes the place
  // of the org.
  EXPECT_EQ(file.server(std::nullopt), (SignInServer{"organization", "ACME", "https://login.acme.test/realms/quv",
                                                     "own-client", "https://api.acme.test", "openid"}));

  struct Case {
    std::string authURL, apiURL, clientID;
    std::optional<std::string> fallback;
    std::string message;
  };
  const Case cases[] = {
      {"ftp://login.acme.test", "https://api", "c", {}, "\"auth.url\" is not an http(s) address"},
      {"not an address", "https://api", "c", {}, "\"auth.url\" is not an http(s) address"},
      {"https://login", "mailto:x@y", "c", {}, "\"api.url\" is not an http(s) address"},
      {"https://login", "HTTP://api", "", {}, "has no \"auth.client_id\""},
      {"https://login", "https://api", "", "", "has no \"auth.client_id\""},
  };
  for (const auto& c : cases) {
    OrgKeyFile broken;
    broken.org = "acme";
    broken.authURL = c.authURL;
    broken.apiURL = c.apiURL;
    broken.clientID = c.clientID;
    const auto server = broken.server(c.fallback);
    ASSERT_FALSE(server) << c.message;
    EXPECT_EQ(server.error().message, c.message);
  }
}

}  // namespace
}  // namespace quv
