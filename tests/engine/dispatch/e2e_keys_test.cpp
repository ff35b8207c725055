/*
 * Seals messages with one set of fixed keys, opens them with another, and checks sizes, limits and
 * the exact text of each refusal. A shared fixture seals for two devices; a test then changes the
 * envelope, the metadata or the sender's public keys before opening the result. The refusal texts
 * tell which check stopped a message, so they also show that the signature is checked before the
 * encrypted boxes are opened. The last test stands outside the fixture and fixes the content key,
 * both nonces and the ephemeral key, so that whole envelopes can be compared with stored JSON.
 */
#include "engine/dispatch/e2e_keys.h"

#include <gtest/gtest.h>

#include <functional>

#include "e2e_fixture.h"
#include "engine/base/sha256.h"
#include "engine/dispatch/dispatch_hpke.h"
#include "vectors.h"

namespace quv {
namespace {

using dispatch_e2e::b64;
using dispatch_e2e::unb64;
using test::deviceOf;
using test::fixedKeys;
using test::fixedMeta;

class SealTest : public ::testing::Test {
 protected:
  DispatchE2EKeys sender = fixedKeys("dev-sender-0001", 1);
  DispatchE2EKeys receiver = fixedKeys("dev-receiver-02", 3);
  DispatchE2EKeys other = fixedKeys("dev-other-00003", 5);

  DispatchE2EEnvelope sealed(const DispatchE2EMeta& meta, std::string_view title = "Hello",
                             std::string_view body = "the body") {
    // The order of the two devices matters: seal keeps it, so recipients[0] belongs to other and
    // recipients[1] to receiver. Tests below change or remove recipients[1] and count on it being
    // the entry that receiver looks up.
    return sender.seal(meta, title, body, {deviceOf(other), deviceOf(receiver)}).value();
  }
  DispatchE2EResult<DispatchE2EKeys::Opened> opened(const DispatchE2EEnvelope& env, const DispatchE2EMeta& meta) {
    return receiver.open(env, meta, sender.publicKeys());
  }
  // A message that opens gives "(opened)", which equals none of the refusal texts, so an
  // unexpected success shows up as a readable mismatch and error() is not called on a result that
  // holds a value.
  std::string openError(const DispatchE2EEnvelope& env, const DispatchE2EMeta& meta) {
    const auto result = opened(env, meta);
    return result ? "(opened)" : result.error().description;
  }
};

TEST_F(SealTest, RoundTripAndSizes) {
  const DispatchE2EMeta meta = fixedMeta();
  // The explicit length 7 keeps the zero byte and the "ary" behind it; built from the literal
  // alone, the string would end after "bin". The title is 6 ASCII bytes plus one 3-byte character,
  // hence the 9 in the size check below.
  const DispatchE2EEnvelope env = sealed(meta, "Hello \xED\x95\x9C", std::string("bin\0ary", 7));
  EXPECT_EQ(env.v, 1);
  EXPECT_EQ(env.suite, "quv-e2e-1");
  EXPECT_EQ(env.senderDevice, meta.senderDevice);
  EXPECT_EQ(env.sentAt, meta.sentAt);
  // A box is a 12-byte nonce, the ciphertext, which is as long as the plaintext, and a 16-byte
  // tag: 12 + 9 + 16 = 37 bytes for this title.
  EXPECT_EQ(unb64(env.titleCT)->size(), 12 + 9 + 16u);
  EXPECT_EQ(unb64(env.ct)->size(), 12 + 7 + 16u);
  // Base64 without padding: a 32-byte digest has 256 bits, which need 43 characters of 6 bits, and
  // a 64-byte signature has 512 bits, which need 86. Padded text would be 44 and 88 long.
  EXPECT_EQ(env.ctSHA256.size(), 43u);
  EXPECT_EQ(env.sig.size(), 86u);
  ASSERT_EQ(env.recipients.size(), 2u);
  for (const auto& r : env.recipients) {
    EXPECT_EQ(unb64(r.enc)->size(), 32u);
    // The wrapped key is the 32-byte content key plus a 16-byte tag. It carries no nonce of its
    // own, unlike the title and body boxes.
    EXPECT_EQ(unb64(r.wrappedKey)->size(), 48u);
  }
  EXPECT_EQ(opened(env, meta), (DispatchE2EKeys::Opened{"Hello \xED\x95\x9C", std::string("bin\0ary", 7)}));
  EXPECT_EQ(other.open(env, meta, sender.publicKeys())->title, "Hello \xED\x95\x9C");
  // Through JSON and back, as it travels.
  const JSONValue json = JSONValue::parse(env.json().jsonString()).value();
  EXPECT_EQ(opened(*DispatchE2EEnvelope::fromJSON(&json), meta)->title, "Hello \xED\x95\x9C");
  // Version 2 binds the execution mark.
  const DispatchE2EMeta v2 = fixedMeta(2);
  const DispatchE2EEnvelope env2 = sealed(v2);
  EXPECT_EQ(env2.v, 2);
  EXPECT_EQ(opened(env2, v2)->body, "the body");
  // Two seals of one message differ everywhere.
  const DispatchE2EEnvelope again = sealed(meta, "Hello \xED\x95\x9C", std::string("bin\0ary", 7));
  // This works because seal, when called without a key, nonces or ephemeral factory, picks new
  // ones for each message. The tests that need repeatable output pass all four.
  EXPECT_NE(again.titleCT, env.titleCT);
  EXPECT_NE(again.recipients[0].enc, env.recipients[0].enc);
}

TEST_F(SealTest, Limits) {
  const DispatchE2EMeta meta = fixedMeta();
  std::vector<DispatchE2EDevice> many;
  for (int i = 0; i < 64; ++i) {
    // The seed runs from 10 to 73, so each of the 64 devices gets its own key as well as its own
    // id, and none is dropped as a repeat.
    many.push_back({"dev-" + std::to_string(i), deviceOf(fixedKeys("k", static_cast<char>(i + 10))).kemPublic});
  }
  const auto full = sender.seal(meta, "t", "", many);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->recipients.size(), 64u);
  std::vector<DispatchE2EDevice> tooMany = many;
  tooMany.push_back(many.front());  // a repeat still counts
  // The device count is taken before repeats are removed: tooMany holds 64 different ids in 65
  // entries and is still refused as 65.
  const std::vector<std::pair<std::string, DispatchE2EResult<DispatchE2EEnvelope>>> refused = {
      {"e2e: 0 receiving devices (1 to 64)", sender.seal(meta, "t", "", {})},
      {"e2e: 65 receiving devices (1 to 64)", sender.seal(meta, "t", "", tooMany)},
      {"e2e: title of 0 bytes (1 to 800)", sender.seal(meta, "", "", {deviceOf(receiver)})},
      {"e2e: title of 801 bytes (1 to 800)",
       [&] {
         std::string title;
         // The limit counts bytes, not characters: 267 characters of 3 bytes make 801, one over
         // the limit, although 267 characters would look well within 800.
         for (int i = 0; i < 267; ++i) title += "\xED\x95\x9C";  // 267 characters, 801 bytes
         return sender.seal(meta, title, "", {deviceOf(receiver)});
       }()},
      {"e2e: body part of 131073 bytes (128 KiB at most)",
       sender.seal(meta, "t", std::string(131'073, 'b'), {deviceOf(receiver)})},
  };
  for (const auto& [text, result] : refused) {
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().description, text);
  }
  // The largest accepted sizes, 800 and 131,072 bytes, sit one byte below the refused ones above,
  // so the two groups together fix where each limit lies.
  EXPECT_TRUE(sender.seal(meta, std::string(800, 't'), "", {deviceOf(receiver)}));
  const auto big = sender.seal(meta, "t", std::string(131'072, 'b'), {deviceOf(receiver)});
  ASSERT_TRUE(big);
  EXPECT_EQ(opened(*big, meta)->body->size(), 131'072u);
  // An empty body part is a 28-byte box and opens to an empty body.
  const auto empty = sender.seal(meta, "t", "", {deviceOf(receiver)});
  EXPECT_EQ(unb64(empty->ct)->size(), 28u);
  // An empty body comes back as an empty string, not as nullopt, which is kept for an envelope
  // that has no ct.
  EXPECT_EQ(opened(*empty, meta)->body, "");
}

TEST_F(SealTest, DevicesAreTakenOnceAndEveryKeyMustBeX25519) {
  const DispatchE2EMeta meta = fixedMeta();
  // The third entry repeats the receiver's id with a key that decodes to 3 bytes. Sealing still
  // succeeds, so the first entry for an id wins and the key of a later repeat is not held against
  // the message.
  const auto env = sender.seal(meta, "t", "", {deviceOf(receiver), deviceOf(other), {receiver.device(), "AAAA"}});
  ASSERT_TRUE(env);
  ASSERT_EQ(env->recipients.size(), 2u);
  EXPECT_EQ(env->recipients[0].deviceID, receiver.device());
  EXPECT_EQ(env->recipients[1].deviceID, other.device());
  const std::string key31 = b64(std::string(31, 'k'));
  // Three ways to be wrong: 31 bytes, text that is not base64, and 32 good bytes followed by a
  // padding sign. One bad key refuses the whole message, even with good devices before and after
  // it; the bad device is not skipped.
  for (const std::string& bad : {key31, std::string("not base64!"), b64(std::string(32, 'k')) + "="}) {
    const auto result = sender.seal(meta, "t", "", {deviceOf(receiver), {"dev-bad", bad}, deviceOf(other)});
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error().description, "e2e: device dev-bad key is not an X25519 key");
  }
  // Errors of the ephemeral factory and of wrong-size inputs pass up; no partial envelope.
  const DispatchE2EKeys::Ephemeral failing =
      [](std::string_view id) -> DispatchE2EResult<e2e_crypto::X25519PrivateKey> {
    return std::unexpected(DispatchE2EError("no key for " + std::string(id)));
  };
  const std::string key(32, 'K'), nonce(12, 'N');
  EXPECT_EQ(sender.seal(meta, "t", "", {deviceOf(receiver)}, key, nonce, nonce, failing).error().description,
            "no key for dev-receiver-02");
  // A default-constructed result holds a value rather than an error, so this factory itself
  // reports no failure. The calls below pass a 31-byte content key and then an 11-byte nonce.
  const auto noEphemeral = [](std::string_view) { return DispatchE2EResult<e2e_crypto::X25519PrivateKey>(); };
  EXPECT_FALSE(sender.seal(meta, "t", "", {deviceOf(receiver)}, key.substr(1), nonce, nonce, noEphemeral));
  EXPECT_FALSE(sender.seal(meta, "t", "", {deviceOf(receiver)}, key, nonce.substr(1), nonce, noEphemeral));
}

// One change to a sealed envelope or to the metadata of the received message, and the exact refusal.
struct Tamper {
  const char* name;
  std::function<void(DispatchE2EEnvelope&, DispatchE2EMeta&, DispatchE2EPublicKeys&)> change;
  const char* text;
};

// Flips the lowest bit of one decoded byte and encodes again, so the text stays valid base64 of
// the same length and the refusal comes from the content, not from decoding. The position counts
// decoded bytes, nonce included, and must lie inside the field.
std::string flipByte(const std::string& field, std::size_t at) {
  std::string bytes = unb64(field).value();
  bytes[at] ^= 0x01;
  return b64(bytes);
}

TEST_F(SealTest, TamperedEnvelopesAreRefusedWithTheirTexts) {
  // Changing the version on one side alone is reported as an unknown suite, since envelope and
  // metadata must agree on it. The recipients are not signed: removing or altering an entry gets
  // past the signature check and is caught later, by the device lookup or by the wrapped key.
  // Kind, address and reply reference are not compared one by one; they enter the signature input,
  // so a change to them shows up as a failed signature.
  const std::vector<Tamper> cases = {
      {"env v", [](auto& e, auto&, auto&) { e.v = 2; }, "e2e: unknown suite \"quv-e2e-1\""},
      {"meta v", [](auto&, auto& m, auto&) { m.v = 2; }, "e2e: unknown suite \"quv-e2e-1\""},
      {"suite", [](auto& e, auto&, auto&) { e.suite = "quv-e2e-2"; }, "e2e: unknown suite \"quv-e2e-2\""},
      {"sender suite", [](auto&, auto&, auto& s) { s.suite = "x"; }, "e2e: unknown suite \"quv-e2e-1\""},
      {"sender device", [](auto&, auto& m, auto&) { m.senderDevice = "dev-x"; },
       "e2e: sender or time does not match the message"},
      {"sent at", [](auto& e, auto&, auto&) { e.sentAt = "2026-01-02T03:04:06Z"; },
       "e2e: sender or time does not match the message"},
      {"title_ct text", [](auto& e, auto&, auto&) { e.titleCT += "="; }, "e2e: bad title_ct"},
      {"digest text", [](auto& e, auto&, auto&) { e.ctSHA256 = "AAAA"; }, "e2e: bad ct_sha256"},
      {"digest respelled", [](auto& e, auto&, auto&) { e.ctSHA256 = test::respelled(e.ctSHA256); },
       "e2e: bad ct_sha256"},
      {"ct text", [](auto& e, auto&, auto&) { e.ct = "!"; }, "e2e: bad ct"},
      {"ct byte", [](auto& e, auto&, auto&) { e.ct = flipByte(e.ct, 20); }, "e2e: ct does not match ct_sha256"},
      {"ct byte, digest recomputed",
       [](auto& e, auto&, auto&) {
         // With the digest made to fit the changed body, the digest check passes. The signature
         // covers the digest, so it is what ties the body to the sender.
         e.ct = flipByte(e.ct, 20);
         const auto d = SHA256::digest(*unb64(e.ct));
         e.ctSHA256 = b64(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
       },
       "e2e: signature check failed"},
      {"title byte", [](auto& e, auto&, auto&) { e.titleCT = flipByte(e.titleCT, 14); }, "e2e: signature check failed"},
      {"signing key", [](auto&, auto&, auto& s) { s.signPublic = b64("short"); }, "e2e: bad sender signing key"},
      {"another signer", [](auto&, auto&, auto& s) { s.signPublic = fixedKeys("x", 9).publicKeys().signPublic; },
       "e2e: signature check failed"},
      {"sig text", [](auto& e, auto&, auto&) { e.sig = "%"; }, "e2e: signature check failed"},
      {"kind", [](auto&, auto& m, auto&) { m.kind = "reply"; }, "e2e: signature check failed"},
      {"to", [](auto&, auto& m, auto&) { m.to = "user"; }, "e2e: signature check failed"},
      {"reply to", [](auto&, auto& m, auto&) { m.replyTo = "m-1"; }, "e2e: signature check failed"},
      {"not for me", [](auto& e, auto&, auto&) { e.recipients.pop_back(); },
       "e2e: the message is not encrypted for this device"},
      {"enc text", [](auto& e, auto&, auto&) { e.recipients[1].enc = "A"; }, "e2e: bad wrapped key"},
      {"wrapped text", [](auto& e, auto&, auto&) { e.recipients[1].wrappedKey = "+"; }, "e2e: bad wrapped key"},
      {"wrapped byte",
       [](auto& e, auto&, auto&) { e.recipients[1].wrappedKey = flipByte(e.recipients[1].wrappedKey, 3); },
       "e2e: the content key does not open"},
      {"another device's entry",
       [](auto& e, auto&, auto&) {
         // The entry keeps the receiver's device id, so the lookup finds it, but its contents were
         // wrapped for another device's key and id and do not open here.
         e.recipients[1].enc = e.recipients[0].enc;
         e.recipients[1].wrappedKey = e.recipients[0].wrappedKey;
       },
       "e2e: the content key does not open"},
  };
  const DispatchE2EMeta meta = fixedMeta();
  const DispatchE2EEnvelope env = sealed(meta);
  // The unchanged envelope must open first; otherwise a refusal below could have a cause other
  // than the one change being tested.
  ASSERT_TRUE(opened(env, meta));
  for (const Tamper& t : cases) {
    // Each case starts from new copies, so one change cannot leak into the next case.
    DispatchE2EEnvelope e = env;
    DispatchE2EMeta m = meta;
    DispatchE2EPublicKeys s = sender.publicKeys();
    t.change(e, m, s);
    const auto result = receiver.open(e, m, s);
    EXPECT_EQ(result ? "(opened)" : result.error().description, t.text) << t.name;
  }
}

TEST_F(SealTest, WhatEachVersionBinds) {
  // Version 2 binds the execution mark; version 1 leaves it out of everything.
  DispatchE2EMeta v2 = fixedMeta(2);
  const DispatchE2EEnvelope env2 = sealed(v2);
  v2.execution = "auto=0;wg=g;hop=1";
  EXPECT_EQ(openError(env2, v2), "e2e: signature check failed");
  DispatchE2EMeta v1 = fixedMeta(1);
  const DispatchE2EEnvelope env1 = sealed(v1);
  v1.execution = "auto=0;wg=g;hop=9";
  EXPECT_EQ(opened(env1, v1)->title, "Hello");

  // The wrapped key binds the send time: an entry lifted from a message sent at another time fails even when the rest
  // of the envelope is in order.
  DispatchE2EMeta later = fixedMeta();
  later.sentAt = "2026-01-02T03:04:06Z";
  const DispatchE2EEnvelope lifted = sealed(later);
  DispatchE2EEnvelope mixed = env1;
  // Recipients are outside the signature, so the swapped entry reaches the unwrapping step. Both
  // entries are for the same device and key and the metadata differs by one second; a wrap that
  // ignored the time would open here and fail later, at the title or body.
  mixed.recipients[1] = lifted.recipients[1];
  EXPECT_EQ(openError(mixed, fixedMeta()), "e2e: the content key does not open");

  // Bodies and titles: an envelope without "ct" opens to a title alone; stray bytes in a title read as U+FFFD.
  DispatchE2EEnvelope titleOnly = env1;
  // The signature covers ct_sha256 and not ct itself, so the title can still be verified when the
  // body was left out.
  titleOnly.ct.clear();
  EXPECT_EQ(opened(titleOnly, fixedMeta()), (DispatchE2EKeys::Opened{"Hello", std::nullopt}));
  // The literal is split because a hex escape takes as many hex digits as follow: in one piece,
  // the "b" would be read as part of the escape.
  const DispatchE2EEnvelope stray = sealed(fixedMeta(),
                                           "a\xFF"
                                           "b");
  EXPECT_EQ(opened(stray, fixedMeta())->title,
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(SealTest, ShortBoxesAndTheLastEntryForThisDevice) {
  // Boxes below 28 bytes, re-signed so that the check reaches them.
  const DispatchE2EMeta meta = fixedMeta();
  const std::string key(32, 'K'), nonce(12, 'N');
  const auto fixedEphemeral = test::fixedEphemeral('E');
  DispatchE2EEnvelope env =
      sender.seal(meta, "t", "b", {deviceOf(receiver)}, key, nonce, nonce, fixedEphemeral).value();
  // Recomputes the digest and the signature for a changed copy. Without this, a shortened or bent
  // box would stop at the digest or signature check and its own refusal would not be reached. The
  // envelope is taken by value, so env stays intact for the next case.
  const auto resign = [&](DispatchE2EEnvelope e) {
    const auto d = SHA256::digest(*unb64(e.ct));
    const std::string sum(reinterpret_cast<const char*>(d.data()), d.size());
    e.ctSHA256 = b64(sum);
    e.sig = b64(sender.sign().sign(DispatchE2EKeys::sigInput(meta, *unb64(e.titleCT), sum)).value());
    return e;
  };
  DispatchE2EEnvelope shortTitle = env;
  // 27 bytes is one less than nonce and tag need together (12 + 16 = 28), the size of a box with
  // empty contents.
  shortTitle.titleCT = b64(unb64(env.titleCT)->substr(0, 27));
  EXPECT_EQ(openError(resign(shortTitle), meta), "e2e: title too short");
  DispatchE2EEnvelope shortBody = env;
  shortBody.ct = b64(unb64(env.ct)->substr(0, 27));
  EXPECT_EQ(openError(resign(shortBody), meta), "e2e: body too short");
  DispatchE2EEnvelope bentBody = env;
  // The body "b" makes a box of 12 + 1 + 16 = 29 bytes, so position 13 lies past the nonce and the
  // length check still passes; the failure comes from decrypting.
  bentBody.ct = flipByte(env.ct, 13);
  EXPECT_EQ(openError(resign(bentBody), meta), "e2e: the body does not open");
  DispatchE2EEnvelope bentTitle = env;
  bentTitle.titleCT = flipByte(env.titleCT, 13);
  EXPECT_EQ(openError(resign(bentTitle), meta), "e2e: the title does not open");
  // A content key of another size, wrapped properly, does not open either.
  const auto wrongKey = sender.seal(meta, "t", "b", {deviceOf(receiver)}, key, nonce, nonce, fixedEphemeral);
  DispatchE2EEnvelope env31 = *wrongKey;
  const auto info = DispatchE2EKeys::hpkeInfo(meta);
  // Wraps the first 31 bytes of the key under the right info and associated data. Only wrapped_key
  // is replaced, so the ephemeral key must be the one behind the enc already in the entry. No new
  // signature is needed, because recipients are not signed.
  const auto rewrapped = dispatch_hpke::seal(*fixedEphemeral(""), *unb64(receiver.publicKeys().kemPublic), info,
                                             DispatchE2EKeys::wrapAAD(meta, receiver.device()), key.substr(1));
  env31.recipients[0].wrappedKey = b64(rewrapped->ct);
  EXPECT_EQ(openError(env31, meta), "e2e: the content key does not open");
  // The last entry for this device is the one used.
  DispatchE2EEnvelope twice = env;
  twice.recipients.insert(twice.recipients.begin(), {receiver.device(), env.recipients[0].enc, "AAAA"});
  EXPECT_EQ(opened(twice, meta)->title, "t");
  // With the broken entry last, the good one before it is not tried: open does not fall back to an
  // earlier entry.
  twice.recipients.push_back({receiver.device(), env.recipients[0].enc, "AAAA"});
  EXPECT_EQ(openError(twice, meta), "e2e: the content key does not open");
}

}  // namespace
}  // namespace quv

namespace quv {
namespace {

// The labels, part names and HPKE suffix are part of the wire format: an envelope sealed with fixed inputs must come
// out byte for byte the same on every build, or installed devices stop understanding each other.
const char* const kGoldenV1 =
    R"({"ct":"QkJCQkJCQkJCQkJCNilPFt-BpLjQruptDz-sKs-SnTnk9X1FghIB","ct_sha256":"ZTJ4di8wdTOi7y9YQrtdml2qLq)"
    R"(YOHWF6nQmmtRAKf_8","recipients":[{"device_id":"dev-receiver-02","enc":"MoaJTNKEWm22oo-_BndgX4DlpiOFv)"
    R"(04Qp5CuX942c2s","wrapped_key":"uvTMws8Sk8KJoCzjj4Nl3qFxjnXzYMKab_Qe6ER4XeSQKl3o1I7S1k9gVxDwZQz9"}],")"
    R"(sender_device":"dev-sender-0001","sent_at":"2026-01-02T03:04:05Z","sig":"g_kd1GjPpzUbJhtXRmvTF-Nm9MJ)"
    R"(aoQxq6icZvtLTr-3lSVKNbAz0krpUP1RYwR4Kli1PqAe0fDcx2XgzgDnsAQ","suite":"quv-e2e-1","title_ct":"VFRUVFR)"
    R"(UVFRUVFRU5DGygONHXuxwt4ldbmsFslaAG474uVKJu5eDWw","v":1})";
// Sealed with the same key, nonces and ephemeral key as the version 1 text, so enc is identical in
// both. The boxes, the wrapped key and the signature differ, because they depend on the version's
// metadata.
const char* const kGoldenV2 =
    R"({"ct":"QkJCQkJCQkJCQkJCNilPFt-BpLjQruogs4w7o45bQAXebk1m6aJx","ct_sha256":"hPg8C9e05VwHlXdY2DC9R8Leiz)"
    R"(NugzbP9i-3QtrSQP8","recipients":[{"device_id":"dev-receiver-02","enc":"MoaJTNKEWm22oo-_BndgX4DlpiOFv)"
    R"(04Qp5CuX942c2s","wrapped_key":"iC9I-Z5UIY8SpmvGVSmIXSF6zu1Dvy2uY0M9zfqEGIeH5x4V2YEOzf9z5jDWvnie"}],")"
    R"(sender_device":"dev-sender-0001","sent_at":"2026-01-02T03:04:05Z","sig":"paAy6BkpPJxAI4aoSlSwyD2geHO)"
    R"(eGKmzy1r5fZq7JGqSY3lmi3YzDYxv1DVTWEtUzWyHKu-3GZ696kIMAhwXCw","suite":"quv-e2e-1","title_ct":"VFRUVFR)"
    R"(UVFRUVFRU5DGygONHXuxwt4ldb3VG9CnMfhqFy6lcVHjoeg","v":2})";

TEST(DispatchE2EKeys, GoldenEnvelopes) {
  const DispatchE2EKeys sender = test::fixedKeys("dev-sender-0001", 1);
  const DispatchE2EKeys receiver = test::fixedKeys("dev-receiver-02", 3);
  for (const std::int64_t v : {1, 2}) {
    const auto env =
        sender.seal(test::fixedMeta(v), "Golden title", "golden body", {test::deviceOf(receiver)}, std::string(32, 'K'),
                    std::string(12, 'T'), std::string(12, 'B'), test::fixedEphemeral('E'));
    ASSERT_TRUE(env);
    EXPECT_EQ(env->json().jsonString(), v == 1 ? kGoldenV1 : kGoldenV2);
    // Opens the stored text rather than the envelope just made, so reading is held to the fixed
    // bytes as well as writing.
    const JSONValue golden = JSONValue::parse(v == 1 ? kGoldenV1 : kGoldenV2).value();
    EXPECT_EQ(receiver.open(*DispatchE2EEnvelope::fromJSON(&golden), test::fixedMeta(v), sender.publicKeys()),
              (DispatchE2EKeys::Opened{"Golden title", "golden body"}));
  }
}

}  // namespace
}  // namespace quv
