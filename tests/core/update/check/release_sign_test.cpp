// Signature checks against keys and signatures made by the openssl command.
#include "core/update/check/release_sign.h"

#include <gtest/gtest.h>

#include "engine/base/base64.h"
#include "support/command_output.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using Decision = ReleaseSign::Decision;

// Keys and signatures of one test run, made with the openssl command in a temporary folder.
class Signer {
 public:
  // Two P-256 keys allow a test with the right kind of key but the wrong one; the P-384 and RSA
  // keys are of kinds the verifier must pass over.
  Signer() {
    run("openssl ecparam -name prime256v1 -genkey -noout -out " + path("p256.pem"));
    run("openssl ecparam -name prime256v1 -genkey -noout -out " + path("other.pem"));
    run("openssl ecparam -name secp384r1 -genkey -noout -out " + path("p384.pem"));
    run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + path("rsa.pem"));
  }

  // The base64 DER SubjectPublicKeyInfo of a key file.
  std::string publicKey(const std::string& key) const {
    return base64::encode(run("openssl pkey -in " + path(key) + " -pubout -outform DER"));
  }
  // The DER ECDSA-with-SHA-256 signature of the bytes.
  std::string sign(const std::string& key, std::string_view bytes) const {
    // The same message file serves all calls, which works because openssl has finished reading it
    // before run returns. ECDSA signatures usually differ from call to call even for equal bytes,
    // so keep the result when a test needs one signature twice.
    const auto file = dir_.write("message", bytes);
    return run("openssl dgst -sha256 -sign " + path(key) + " " + file.string());
  }
  std::string signText(const std::string& key, std::string_view bytes) const { return base64::encode(sign(key, bytes)); }

  const test::TempDir& dir() const { return dir_; }

 private:
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
  // A failing command is recorded as a non-fatal failure and its output is still returned, so
  // later checks may fail as a consequence; look at the first failure. The command's error text is
  // discarded.
  static std::string run(const std::string& command) {
    int status = 0;
    std::string out = test::commandOutput(command + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << command;
    return out;
  }
  test::TempDir dir_;
};

// The line has the form of a checksum list: 64 hex digits, a space, a star, the file name and a
// newline. The tests sign these exact bytes, so the final newline matters.
const std::string kSums =
    "3f0a377ba0a4a460ecb616f6507ce0d8cfa3e704025d4fda3ed0c5ca05468728 *quv-linux_1.4.0_x86_64.tar.gz\n";

// One Signer serves the whole suite, so the keys are generated once and shared. Tests may add
// files to its folder but must leave the key files as they are.
class ReleaseSignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer = new Signer; }
  static void TearDownTestSuite() { delete signer; }
  static Signer* signer;
};
Signer* ReleaseSignTest::signer = nullptr;

TEST_F(ReleaseSignTest, AGoodSignatureVerifiesAfterKeysThatCannotBeUsed) {
  const std::string good = signer->publicKey("p256.pem");
  const std::string signature = signer->signText("p256.pem", kSums);
  EXPECT_TRUE(ReleaseSign::verifySums(kSums, signature, {good}));
  // Whitespace around the signature text is tolerated, such as the newline that ends a file.
  EXPECT_TRUE(ReleaseSign::verifySums(kSums, signature + "\n", {good}));
  // Keys of other kinds, broken texts and another P-256 key are skipped; the good key still counts.
  EXPECT_TRUE(ReleaseSign::verifySums(kSums, signature,
                                      {signer->publicKey("rsa.pem"), signer->publicKey("p384.pem"), "not base64!",
                                       good.substr(0, good.size() - 4), signer->publicKey("other.pem"), good}));
  // The same list without the good key fails, which shows that unusable keys are skipped and never
  // count as a match.
  EXPECT_FALSE(ReleaseSign::verifySums(
      kSums, signature, {signer->publicKey("rsa.pem"), signer->publicKey("p384.pem"), signer->publicKey("other.pem")}));
  // An empty key list verifies nothing.
  EXPECT_FALSE(ReleaseSign::verifySums(kSums, signature, {}));
}

TEST_F(ReleaseSignTest, AnyChangeToTheSignedBytesOrTheSignatureFails) {
  const std::string good = signer->publicKey("p256.pem");
  const std::string der = signer->sign("p256.pem", kSums);
  const std::string signature = base64::encode(der);
  ASSERT_TRUE(ReleaseSign::verifySums(kSums, signature, {good}));

  std::string changed = kSums;
  // The replacement depends on the old character, so the byte really changes whatever it was.
  // Index 10 lies within the digest.
  changed[10] = changed[10] == 'a' ? 'b' : 'a';
  std::string crlf = kSums;
  // Puts the carriage return before the final newline, giving the Windows line ending.
  crlf.insert(crlf.size() - 1, "\r");
  for (const std::string& sums : {changed, crlf, kSums + "\n", std::string()}) {
    EXPECT_FALSE(ReleaseSign::verifySums(sums, signature, {good})) << sums;
  }
  // The signature over the empty text is genuine here, so the refusal comes from the empty sums
  // themselves.
  EXPECT_FALSE(ReleaseSign::verifySums("", base64::encode(signer->sign("p256.pem", "")), {good}));

  std::string flipped = der;
  // Flipping the lowest bit of the last byte keeps the length and the DER framing, so it is the
  // signature value that no longer matches.
  flipped.back() = static_cast<char>(flipped.back() ^ 1);
  // A line break inside the base64 text is refused, unlike one at its end.
  const std::string broken = signature.substr(0, 40) + "\n" + signature.substr(40);
  for (const std::string& text : {base64::encode(flipped), base64::encode(der + std::string(1, '\0')), broken,
                                  std::string(), std::string(" \n")}) {
    EXPECT_FALSE(ReleaseSign::verifySums(kSums, text, {good})) << text;
  }
}

TEST(ReleaseSignDecodeTest, OnlyAShortStrictBase64SequenceDecodes) {
  const std::string sequence = "\x30\x06\x02\x01\x01\x02\x01\x01";
  EXPECT_EQ(ReleaseSign::decodeSignature(" " + base64::encode(sequence) + "\r\n"), sequence);
  // One byte 0x30 and 79 others make 80, the longest accepted signature. The filler shows that
  // decoding looks at the first byte and the length but does not check what follows; that is left
  // to verification.
  EXPECT_EQ(ReleaseSign::decodeSignature(base64::encode(std::string(1, '\x30') + std::string(79, 'x'))).value().size(),
            80u);
  const std::string oversized = std::string(4096, 'A') + "=";  // 4097 bytes, refused before decoding
  const std::string largest = std::string(4096, 'A');           // decodes, but to 3072 bytes
  // The refused texts sit just outside the rules: 7 bytes and 81 bytes, a first byte other than
  // 0x30, text that is too long before or after decoding, a line break in the middle, missing
  // padding and an empty text.
  for (const std::string& text : {base64::encode(std::string(1, '\x30') + std::string(6, 'x')),
                                  base64::encode(std::string(1, '\x30') + std::string(80, 'x')),
                                  base64::encode("\x31\x06\x02\x01\x01\x02\x01\x01"), oversized, largest,
                                  base64::encode(sequence).substr(0, 8) + "\n" + base64::encode(sequence).substr(8),
                                  std::string("MAYCAQECAQE"), std::string("")}) {
    EXPECT_EQ(ReleaseSign::decodeSignature(text), std::nullopt) << text;
  }
}

TEST(ReleaseSignDecideTest, AMissingSignatureIsRefusedUnlessADevelopmentBuildAllowsIt) {
  struct Case {
    bool isRelease;
    std::optional<std::string> signature;
    bool verified;
    bool requireInDev;
    Decision decision;
  };
  // Without a signature the verified flag has no say: a release is rejected, and a development
  // build is accepted with a warning unless it requires signatures. With a signature the flag
  // alone decides, so a development build that would pass unsigned is still rejected when its
  // signature is bad.
  const Case cases[] = {
      {true, std::nullopt, true, false, Decision::reject},
      {false, std::nullopt, false, true, Decision::reject},
      {false, std::nullopt, true, false, Decision::acceptWithWarning},
      {true, "sig", true, false, Decision::accept},
      {false, "sig", true, true, Decision::accept},
      {true, "sig", false, false, Decision::reject},
      {false, "sig", false, false, Decision::reject},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReleaseSign::decide(c.isRelease, c.signature, c.verified, c.requireInDev), c.decision)
        << c.isRelease << c.signature.has_value() << c.verified << c.requireInDev;
  }
  // Ties the table to the built-in setting: with requireSignatureInDev passed in, an unsigned
  // development build is rejected.
  EXPECT_EQ(ReleaseSign::decide(false, std::nullopt, false, ReleaseSign::requireSignatureInDev), Decision::reject);
}

TEST_F(ReleaseSignTest, FingerprintsAreTheSHA256OfTheKeyBytes) {
  EXPECT_EQ(ReleaseSign::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The fingerprint covers the decoded DER bytes, not their base64 text, so openssl must hash the
  // same raw bytes from a file.
  const std::string der = *base64::decode(signer->publicKey("p256.pem"));
  const auto file = signer->dir().write("key.der", der);
  // With -r the digest comes first on the line, so the first 64 characters are the SHA-256 in hex.
  const std::string expected = test::commandOutput("openssl dgst -sha256 -r " + file.string()).substr(0, 64);
  EXPECT_EQ(ReleaseSign::fingerprint(der), expected);

  // A build that trusts keys names the first one's fingerprint beside them; one that trusts none, none.
  const auto& keys = ReleaseSign::publicKeys();
  if (keys.empty()) {
    EXPECT_EQ(ReleaseSign::primaryFingerprint(), "");
  } else {
    auto first = base64::decode(keys.front());
    ASSERT_TRUE(first.has_value()) << keys.front();
    EXPECT_EQ(ReleaseSign::primaryFingerprint(), ReleaseSign::fingerprint(*first));
  }
}

TEST_F(ReleaseSignTest, VerifyFileChecksSignatureListingAndContentTogether) {
  const std::string archive = "the release archive\n";
  const std::string digest = ReleaseSign::sha256Hex(archive);
  const std::string name = "quv-linux_1.4.0_x86_64.tar.gz";
  // The two entries use both common separators, a space with a star and two spaces. The second
  // digest is a filler that the archive does not have, so asking for other.txt finds an entry but
  // not a matching one.
  const std::string sums = digest + " *" + name + "\n" + std::string(64, '0') + "  other.txt\n";
  const std::string signature = signer->signText("p256.pem", sums);
  const std::vector<std::string> keys{signer->publicKey("p256.pem")};
  const auto file = signer->dir().write(name, archive);

  EXPECT_TRUE(ReleaseSign::verifyFile(sums, signature, keys, file, name));
  std::string changed = archive;
  // Changes one letter and keeps the length, so the digest is what catches it.
  changed[0] = 'T';
  EXPECT_FALSE(ReleaseSign::verifyFile(sums, signature, keys, signer->dir().write("changed", changed), name));
  EXPECT_FALSE(ReleaseSign::verifyFile(sums, signature, keys, file, "other.txt"));  // listed, but not this file
  // The remaining cases break one link at a time: a name that is not listed, a file that does not
  // exist, and a well-formed signature from a key outside the list. Each gives false and not an
  // exception.
  EXPECT_FALSE(ReleaseSign::verifyFile(sums, signature, keys, file, "missing.tar.gz"));
  EXPECT_FALSE(ReleaseSign::verifyFile(sums, signature, keys, signer->dir().path() / "absent", name));
  EXPECT_FALSE(ReleaseSign::verifyFile(sums, signer->signText("other.pem", sums), keys, file, name));
}

}  // namespace
}  // namespace quv
