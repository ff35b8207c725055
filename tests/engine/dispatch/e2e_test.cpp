/*
 * Pins down the texts and JSON records that dispatch encryption is built on, mostly with tables of
 * input and expected text. Address and execution texts can become fields of DispatchE2EMeta, whose
 * ctx() and label() join them into bytes that the sealing and the opening side must both arrive
 * at, so one changed character would keep peers from opening each other's messages. The record
 * tests go through json() and fromJSON() and show that reading forgives a bad member but not an
 * outer value that is no object.
 */
#include "engine/dispatch/e2e.h"

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "engine/dispatch/e2e_records.h"

namespace quv {
namespace {

using namespace std::string_literals;

// Callers keep the result in a named variable, because the functions under test take a pointer to
// the value.
JSONValue parse(std::string_view text) { return JSONValue::parse(text).value(); }

TEST(DispatchE2E, Base64URL) {
  // There is no padding: 32 bytes are 256 bits, which need 43 characters of 6 bits, and 64 bytes
  // need 86.
  EXPECT_EQ(dispatch_e2e::b64(std::string(32, 'a')).size(), 43u);
  EXPECT_EQ(dispatch_e2e::b64(std::string(64, 'a')).size(), 86u);
  EXPECT_EQ(dispatch_e2e::b64(""), "");
  EXPECT_EQ(dispatch_e2e::unb64(""), "");
  // Padding, spaces and the "+" and "/" of ordinary base64 are refused. So is a length of five:
  // the one character left after a group of four carries 6 bits, too few for a byte.
  for (const char* bad : {"YWJj=", "YW Jj", "YW+j", "YW/j", "YWJjZ", "YWJjZ==="}) {
    EXPECT_FALSE(dispatch_e2e::unb64(bad)) << bad;
  }
  // A digest must have one spelling: the same 32 bytes with a set leftover bit in the last character are refused, or a
  // redelivered envelope could pass the replay check under a re-spelled "ct_sha256".
  const std::string digest = dispatch_e2e::b64(std::string(32, '\x5a'));
  // The 43 characters carry 258 bits, two more than the digest has, and those two must be zero.
  EXPECT_FALSE(dispatch_e2e::unb64(test::respelled(digest))) << test::respelled(digest);
  EXPECT_EQ(dispatch_e2e::unb64(digest), std::string(32, '\x5a'));
}

TEST(DispatchE2E, AddressTexts) {
  // Members the kind does not use are ignored, and a missing or non-string one reads as empty but
  // keeps its colon, as in "session:cli:". Values are not escaped, so the alias "a:b" adds a colon
  // of its own.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"kind":"user","agent":"x"})", "user"},
      {R"({"kind":"agent","agent":"ops"})", "agent:ops"},
      {R"({"kind":"workspace","workspace":"w1"})", "workspace:w1"},
      {R"({"kind":"session","client_kind":"quv-mac","session_id":"S"})", "session:quv-mac:S"},
      {R"({"kind":"session","client_kind":"cli"})", "session:cli:"},
      {R"({"kind":"workgroup","workgroup_id":7})", "workgroup:"},
      {R"({"kind":"workgroup_member","workgroup_id":"g","alias":"a:b"})", "workgroup_member:g:a:b"},
  };
  for (const auto& [address, text] : cases) {
    const JSONValue value = parse(address);
    EXPECT_EQ(dispatch_e2e::toString(&value), text) << address;
  }
  // Kinds are matched case-sensitively. A kind that is no string, or a value that is no object, is
  // reported as the empty kind.
  const std::vector<std::pair<const char*, const char*>> refused = {
      {R"({"kind":"User"})", "e2e: unknown address kind \"User\""},
      {R"({"kind":1})", "e2e: unknown address kind \"\""},
      {R"({})", "e2e: unknown address kind \"\""},
      {R"(["user"])", "e2e: unknown address kind \"\""},
  };
  for (const auto& [address, text] : refused) {
    const JSONValue value = parse(address);
    EXPECT_EQ(dispatch_e2e::toString(&value).error().description, text) << address;
  }
  EXPECT_EQ(dispatch_e2e::toString(nullptr).error().description, "e2e: unknown address kind \"\"");
}

TEST(DispatchE2E, ExecutionMarks) {
  // The workgroup id is lowercased, and a missing or null hop counts as 0. A hop may be written
  // 2.0 but must be whole, not negative and below 1e15: 999999999999999 passes, 1e15 does not.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"(null)", ""},
      {R"({"auto":false,"workgroup_id":"G"})", "auto=0;wg=g;hop=0"},
      {R"({"auto":true,"workgroup_id":"WG-7","hop":2,"other":1})", "auto=1;wg=wg-7;hop=2"},
      {R"({"auto":true,"workgroup_id":"x","hop":null})", "auto=1;wg=x;hop=0"},
      {R"({"auto":true,"workgroup_id":"x","hop":2.0})", "auto=1;wg=x;hop=2"},
      {R"({"auto":true,"workgroup_id":"x","hop":999999999999999})", "auto=1;wg=x;hop=999999999999999"},
      {R"({"auto":true,"workgroup_id":"x","hop":"2"})", "e2e: execution.hop is not a number"},
      {R"({"auto":true,"workgroup_id":"x","hop":2.5})", "e2e: execution.hop is not a whole number"},
      {R"({"auto":true,"workgroup_id":"x","hop":1e15})", "e2e: execution.hop is not a whole number"},
      {R"({"auto":true,"workgroup_id":"x","hop":-3})", "e2e: execution.hop is negative"},
      {R"({"auto":1,"workgroup_id":"x"})", "e2e: execution.auto is not true or false"},
      {R"({})", "e2e: execution.auto is not true or false"},
      {R"({"auto":true,"workgroup_id":""})", "e2e: execution.workgroup_id is missing"},
      {R"({"auto":true})", "e2e: execution.workgroup_id is missing"},
      {R"("auto")", "e2e: execution is not an object"},
  };
  for (const auto& [mark, text] : cases) {
    const JSONValue value = parse(mark);
    const auto got = dispatch_e2e::execString(&value);
    // Texts and errors share one column, so a row that wrongly succeeds or fails shows up as a
    // text mismatch.
    EXPECT_EQ(got ? *got : got.error().description, text) << mark;
  }
  // An absent mark gives the same empty text as a JSON null, not an error.
  EXPECT_EQ(dispatch_e2e::execString(nullptr), "");
}

TEST(DispatchE2E, RefusalsAndContent) {
  EXPECT_EQ(dispatch_e2e::notSent("why").description,
            "dispatch: not sent \xE2\x80\x94 why; session messages are always "
            "encrypted, so nothing was sent");
  EXPECT_EQ(e2e_texts::noKeyReason("locked"), "this device has no e2e key (locked)");
  // The presence of the member counts, not its value: a null title or an empty list of links is
  // content already.
  EXPECT_TRUE(dispatch_e2e::hasContent(parse(R"({"title":null})")));
  EXPECT_TRUE(dispatch_e2e::hasContent(parse(R"({"links":[]})")));
  EXPECT_FALSE(dispatch_e2e::hasContent(parse(R"({"to":{}})")));
  EXPECT_FALSE(dispatch_e2e::hasContent(parse(R"(["title"])")));
}

TEST(DispatchE2EMeta, JoinContextAndLabels) {
  EXPECT_EQ(DispatchE2EMeta::join({}), "");
  EXPECT_EQ(DispatchE2EMeta::join({"a"}), "a");
  // The separator is a NUL between parts, so two empty parts give one NUL. The s suffix keeps it,
  // where a plain literal would end there.
  EXPECT_EQ(DispatchE2EMeta::join({"", ""}), "\0"s);
  DispatchE2EMeta meta{"", "", "", "", "", 1, "auto=1;wg=g;hop=0"};
  // Version 1 joins five fields, hence four separators, and leaves the execution text out even
  // when it is set.
  EXPECT_EQ(meta.ctx(), std::string(4, '\0'));
  meta.v = 2;
  EXPECT_EQ(meta.ctx(), std::string(4, '\0') + '\0' + "auto=1;wg=g;hop=0");
  meta.execution = "";
  // Version 2 joins the execution text as a sixth field even when it is empty, so its context
  // still differs from that of version 1 by one NUL.
  EXPECT_EQ(meta.ctx(), std::string(5, '\0'));
  const std::string v2 = meta.label("sig", "D");
  // Versions 3 and 0 are version 1: its label, and no execution text in the context.
  for (const std::int64_t v : {0, 1, 3}) {
    const DispatchE2EMeta other{"d", "k", "t", "r", "s", v, "auto=1;wg=g;hop=0"};
    EXPECT_EQ(other.ctx(), "d\0k\0t\0r\0s"s) << v;
    const std::string label = other.label("sig", "D");
    // An 18-byte prefix, "/", the three letters of "sig", a NUL and the one-byte digest make 24.
    EXPECT_EQ(label.size(), 18u + 1 + 3 + 1 + 1);
    EXPECT_EQ(label.substr(18), "/sig\0D"s);
    // The prefix differs by version, so a label made for version 2 never equals one made for
    // version 1.
    EXPECT_NE(label.substr(0, 18), v2.substr(0, 18));
  }
}

TEST(DispatchE2ERecords, EnvelopeJSON) {
  DispatchE2EEnvelope env{1, "quv-e2e-1", "dev", "2026-01-02T03:04:05Z", "T", "", "D", {{"a", "e", "w"}}, "S"};
  const JSONValue json = env.json();
  // An empty body leaves "ct" out altogether, and reading the record back gives the empty string
  // again.
  EXPECT_EQ(json.find("ct"), nullptr);
  EXPECT_EQ(json.jsonString(),
            R"({"ct_sha256":"D","recipients":[{"device_id":"a","enc":"e","wrapped_key":"w"}],"sender_device":"dev",)"
            R"("sent_at":"2026-01-02T03:04:05Z","sig":"S","suite":"quv-e2e-1","title_ct":"T","v":1})");
  EXPECT_EQ(DispatchE2EEnvelope::fromJSON(&json), env);
  env.v = 2;
  env.ct = "C";
  env.recipients.clear();
  const JSONValue withBody = env.json();
  EXPECT_EQ(*withBody.find("ct")->asString(), "C");
  // Unlike "ct", an empty recipients list is still written, as an empty array.
  EXPECT_TRUE(withBody.find("recipients")->asArray()->empty());
  EXPECT_EQ(DispatchE2EEnvelope::fromJSON(&withBody), env);

  const JSONValue empty = parse("{}");
  // Missing members take their defaults, so even an empty object reads as an envelope; refusing it
  // is left to later checks.
  EXPECT_EQ(DispatchE2EEnvelope::fromJSON(&empty), DispatchE2EEnvelope{});
  const JSONValue array = parse("[]");
  EXPECT_FALSE(DispatchE2EEnvelope::fromJSON(&array));
  EXPECT_FALSE(DispatchE2EEnvelope::fromJSON(nullptr));
  // A version that is fractional, text or too large reads as 0, while a whole number is kept even
  // if negative.
  for (const auto& [v, expected] : std::vector<std::pair<const char*, std::int64_t>>{
           {"1.5", 0}, {"\"1\"", 0}, {"1e300", 0}, {"2.0", 2}, {"-1", -1}}) {
    const JSONValue value = parse(std::string(R"({"v":)") + v + "}");
    EXPECT_EQ(DispatchE2EEnvelope::fromJSON(&value)->v, expected) << v;
  }
  const JSONValue mixed = parse(R"({"recipients":[1,{"device_id":"d"}],"ct":5})");
  const auto read = DispatchE2EEnvelope::fromJSON(&mixed);
  // An entry that is no object becomes an empty recipient instead of being skipped, so the later
  // ones keep their positions.
  EXPECT_EQ(read->recipients, (std::vector<DispatchE2EEnvelope::Recipient>{{"", "", ""}, {"d", "", ""}}));
  EXPECT_EQ(read->ct, "");
}

TEST(DispatchE2ERecords, PublicKeysJSON) {
  const DispatchE2EPublicKeys keys{"quv-e2e-1", "K", ""};
  // The empty signing key is written out, unlike an empty "ct" in an envelope.
  EXPECT_EQ(keys.json().jsonString(), R"({"kem_public":"K","sign_public":"","suite":"quv-e2e-1"})");
  const JSONValue json = keys.json();
  EXPECT_EQ(DispatchE2EPublicKeys::fromJSON(&json), keys);
  // A suite that is no string reads as empty and unknown members are ignored.
  const JSONValue empty = parse(R"({"suite":1,"extra":"x"})");
  EXPECT_EQ(DispatchE2EPublicKeys::fromJSON(&empty), (DispatchE2EPublicKeys{"", "", ""}));
  const JSONValue text = parse(R"("keys")");
  EXPECT_FALSE(DispatchE2EPublicKeys::fromJSON(&text));
  EXPECT_FALSE(DispatchE2EPublicKeys::fromJSON(nullptr));
}

}  // namespace
}  // namespace quv
