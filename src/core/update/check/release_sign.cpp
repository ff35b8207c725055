/*
 * Checks a signed list of digests and then a file against that list. decodeSignature turns the
 * signature text into DER bytes, verifySums tries the keys in order until one verifies them over
 * the sums, and verifyFile compares the file's SHA-256 with the digest listed under its name.
 * OpenSSL is reached through the object that OpenSSLLibrary::get returns; when that is null,
 * verifySums returns false. decide only applies the policy to a result its caller already has.
 */
#include "core/update/check/release_sign.h"

#include <cstring>
#include <memory>

#include "core/update/check/update_files.h"
#include "engine/base/base64.h"
#include "engine/base/sha256.h"
#include "engine/base/text.h"
#include "engine/net/openssl_handles.h"

namespace quv {

namespace {

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Whether the bytes are exactly one DER ECDSA signature (a SEQUENCE of r and s, nothing after it, in the one
// DER spelling).
bool isDERSignature(const net::OpenSSLLibrary& o, std::string_view der) {
  // d2i_ECDSA_SIG moves `at` past what it parsed, so a position short of the end means that other
  // bytes follow the signature.
  const unsigned char* at = bytesOf(der);
  const openssl::ECDSASignature signature(o.d2i_ECDSA_SIG(nullptr, &at, static_cast<long>(der.size())));
  if (!signature || at != bytesOf(der) + der.size()) return false;
  // Given a null pointer, i2d_ECDSA_SIG allocates the output itself, hence the CRYPTO_free below.
  // Comparing this new encoding with the input detects any other spelling of the same r and s. The
  // size is compared first, so memcmp does not run after a failed encoding.
  unsigned char* again = nullptr;
  const int size = o.i2d_ECDSA_SIG(signature.get(), &again);
  const bool same = size == static_cast<int>(der.size()) && std::memcmp(again, der.data(), der.size()) == 0;
  o.CRYPTO_free(again, OPENSSL_FILE, OPENSSL_LINE);
  return same;
}

// A P-256 public key from the base64 text of its DER SubjectPublicKeyInfo; nothing for anything else.
openssl::Key p256Key(const net::OpenSSLLibrary& o, std::string_view text) {
  auto der = base64::decode(text);
  if (!der || der->empty()) return nullptr;
  const unsigned char* at = bytesOf(*der);
  openssl::Key key(o.d2i_PUBKEY(nullptr, &at, static_cast<long>(der->size())));
  if (!key || at != bytesOf(*der) + der->size() || !o.EVP_PKEY_is_a(key.get(), "EC")) return nullptr;
  // "EC" covers every curve, so the group name narrows the key to P-256, which OpenSSL calls
  // prime256v1.
  char group[64] = {};
  std::size_t length = 0;
  if (o.EVP_PKEY_get_group_name(key.get(), group, sizeof group, &length) != 1 ||
      std::string_view(group, length) != "prime256v1") {
    return nullptr;
  }
  return key;
}

bool verifies(const net::OpenSSLLibrary& o, EVP_PKEY* key, std::string_view signature, std::string_view message) {
  const openssl::DigestContext context(o.EVP_MD_CTX_new());
  if (!context || o.EVP_DigestVerifyInit(context.get(), nullptr, o.EVP_sha256(), nullptr, key) != 1) return false;
  // The result is compared with 1 because OpenSSL returns 0 for a mismatch and may return a
  // negative value for other errors, which would count as true in a plain test.
  return o.EVP_DigestVerify(context.get(), bytesOf(signature), signature.size(), bytesOf(message),
                            message.size()) == 1;
}

std::vector<std::string> splitKeys(std::string_view list) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  // A missing comma is clamped to the list's size, so the last piece ends there and start then
  // passes the size, which ends the loop. "a,,b" gives "a" and "b"; an empty list gives no keys.
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view piece = text::trim(list.substr(start, comma - start), text::TrimSet::whitespacesAndNewlines);
    if (!piece.empty()) keys.emplace_back(piece);
    start = comma + 1;
  }
  return keys;
}

}  // namespace

const std::vector<std::string>& ReleaseSign::publicKeys() {
  // The list is split once, on the first call; later calls return the same vector, so the
  // reference stays valid.
  static const std::vector<std::string> keys = splitKeys(QUV_RELEASE_PUBLIC_KEYS);
  return keys;
}

std::string_view ReleaseSign::primaryFingerprint() { return QUV_RELEASE_KEY_FINGERPRINT; }

std::optional<std::string> ReleaseSign::decodeSignature(std::string_view text) {
  text = text::trim(text, text::TrimSet::whitespacesAndNewlines);
  if (text.empty() || text.size() > maxSignatureBytes) return std::nullopt;
  auto der = base64::decode(text);
  // The size tests come first so that the first byte exists when it is read. A P-256 signature
  // takes at most 72 bytes (a 2-byte header and two integers of up to 2 + 33), which fits within
  // the limit of 80.
  if (!der || der->size() < 8 || der->size() > 80 || static_cast<unsigned char>((*der)[0]) != 0x30) {
    return std::nullopt;
  }
  return der;
}

bool ReleaseSign::verifySums(std::string_view sums, std::string_view signatureText,
                             const std::vector<std::string>& keys) {
  if (sums.empty()) return false;
  auto signature = decodeSignature(signatureText);
  if (!signature) return false;
  const net::OpenSSLLibrary* o = net::OpenSSLLibrary::get();
  if (o == nullptr) return false;  // nothing verifies
  openssl::ErrorMark mark(*o);
  if (!isDERSignature(*o, *signature)) return false;
  // A key that cannot be read is skipped, so it does not keep a later key from matching.
  for (const auto& text : keys) {
    openssl::Key key = p256Key(*o, text);
    if (key && verifies(*o, key.get(), *signature, sums)) return true;
  }
  return false;
}

ReleaseSign::Decision ReleaseSign::decide(bool isRelease, const std::optional<std::string>& signature, bool verified,
                                          bool requireInDev) {
  // Without a signature `verified` plays no part: a development build gets acceptWithWarning if
  // requireInDev is false, and reject if it is true.
  if (!signature) return isRelease || requireInDev ? Decision::reject : Decision::acceptWithWarning;
  return verified ? Decision::accept : Decision::reject;
}

std::string ReleaseSign::fingerprint(std::string_view bytes) { return SHA256::hex(bytes); }

std::string ReleaseSign::sha256Hex(std::string_view bytes) { return SHA256::hex(bytes); }

bool ReleaseSign::verifyFile(std::string_view sums, std::string_view signatureText,
                             const std::vector<std::string>& keys, const std::filesystem::path& file,
                             std::string_view name) {
  // The signature comes first, so that a digest is taken only from sums that one of the keys has
  // signed.
  if (!verifySums(sums, signatureText, keys)) return false;
  auto listed = UpdateFiles::digest(sums, name);
  if (!listed) return false;
  auto actual = UpdateFiles::sha256(file);
  // A file whose digest cannot be computed fails just like one whose digest differs.
  return actual && *actual == *listed;
}

}  // namespace quv
