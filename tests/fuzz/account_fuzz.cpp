// The account area's parsers on arbitrary input: strict base64, organisation key files (raw, and as the
// payload of a correctly signed file), ID-token name claims and secret names. Nothing may crash, every
// refusal must be a message for the user, and what is accepted must meet the rules.
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/account/file_secret_store.h"
#include "engine/account/org_key.h"
#include "engine/account/person_name.h"
#include "engine/base/base64.h"

namespace {

// The precision bounds the read because a string_view has no terminator. Printing still stops at
// the first zero byte, so the message can show less than the whole input. The abort is what makes
// the fuzzer record the run as a crash.
void check(bool condition, const char* what, std::string_view input) {
  if (!condition) {
    std::fprintf(stderr, "account fuzz: %s\ninput: %.*s\n", what, static_cast<int>(input.size()), input.data());
    std::abort();
  }
}

// One fixed signing key, so that inputs reach the payload checks behind the signature.
struct Signer {
  // Stays allocated until the process ends, since the one Signer is a static in the entry point.
  EVP_PKEY* key = nullptr;
  // Sized to the 32 bytes of a raw Ed25519 public key before the constructor body runs, because
  // OpenSSL writes into this buffer.
  std::string publicKey = std::string(32, '\0');
  Signer() {
    // A constant seed gives the same key pair in every run, so a saved input replays with the same
    // signature.
    const std::string seed(32, '\x2A');
    key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed.data()),
                                       seed.size());
    // Goes in as the capacity of the buffer and comes back as the number of bytes written.
    std::size_t length = publicKey.size();
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(publicKey.data()), &length);
  }
  std::string sign(std::string_view message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // The digest argument stays null because Ed25519 does its own hashing; it also signs in one
    // call, without separate update and final steps.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(context);
    return signature;
  }
};

// The bytes to load and the input to report are separate parameters: for the signed file, a
// failure prints the fuzzer's input and not the JSON built around it.
void checkLoad(std::string_view bytes, const quv::org_key::TrustedKeys& keys, quv::org_key::EmptyTrust trust,
               std::string_view input) {
  // The name "f" is what the prefix check below looks for, and the default time keeps the verdict
  // independent of the clock.
  const auto loaded = quv::org_key::load(bytes, "f", keys, quv::WallTime{}, trust);
  if (!loaded) {
    check(loaded.error().message.starts_with("org: key file f"), "a problem without the file's prefix", input);
    return;
  }
  check(!loaded->org.empty() && !loaded->authURL.empty() && !loaded->apiURL.empty(), "a required field is empty",
        input);
  check(loaded->mcp.size() <= 16, "more than 16 servers", input);
  (void)loaded->server("fallback");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Must stay above keys, whose initialiser reads the public key. Both are built on the first call
  // and reused by later ones.
  static const Signer signer;
  static const quv::org_key::TrustedKeys keys{{quv::org_key::keyID(signer.publicKey), signer.publicKey}};

  // Only lengths are compared first: "TWE=" decodes to the two bytes "Ma", which encode to four
  // characters again. The second check then compares the bytes.
  if (const auto decoded = quv::base64::decode(input)) {
    const std::string again = quv::base64::encode(*decoded);
    check(again.size() == input.size(), "decoded bytes encode to another length", input);
    check(quv::base64::decode(again) == decoded, "re-encoded bytes decode differently", input);
  }
  // Encoding has no refusals to allow for, so this must hold for every input, the empty one and
  // bytes that are not text included.
  check(quv::base64::decode(quv::base64::encode(input)) == std::string(input), "base64 does not round-trip", input);

  checkLoad(input, keys, quv::org_key::EmptyTrust::refuse, input);
  checkLoad(input, {}, quv::org_key::EmptyTrust::acceptUnchecked, input);
  // The signature covers the raw input, not its base64 text. Encoding both keeps quotes and
  // control bytes out of the JSON, so the wrapper stays well formed whatever the input holds.
  const std::string file = R"({"format":"quv-org-key/1","kid":")" + quv::org_key::keyID(signer.publicKey) +
                           R"(","payload":")" + quv::base64::encode(input) + R"(","sig":")" +
                           quv::base64::encode(signer.sign(input)) + R"("})";
  checkLoad(file, keys, quv::org_key::EmptyTrust::refuse, input);
  (void)quv::org_key::trusted(input);
  (void)quv::org_key::updateURLDenied(input, false);
  (void)quv::org_key::redirectAllowed("https://a", input);

  (void)quv::person_name::claims(input);
  (void)quv::person_name::claims("h." + std::string(input) + ".s");
  const auto name = quv::person_name::display(input, input, input);
  check(!name || !name->empty(), "an empty display name", input);
  (void)quv::person_name::initial(input, std::nullopt, std::nullopt);

  if (quv::FileSecretStore::isValidName(input)) {
    // The explicit length 4 is needed: a view built from the bare literal would end at its zero
    // byte and search for "/" alone.
    check(input.find_first_of(std::string_view("/\0\n\r", 4)) == std::string_view::npos && input[0] != '.',
          "a name that could escape or hide its file", input);
  }
  return 0;
}
