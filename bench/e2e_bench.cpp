// Sealing a 128 KiB message for 64 devices, and opening it on one of them, beside the bare OpenSSL calls the work is
// made of doing the same job in the same iteration: ChaCha20-Poly1305 boxes, SHA-256 digests, an Ed25519 signature, per
// device an X25519 key and agreement, OpenSSL's own HKDF for the labelled steps and one 32-byte wrap, and base64 of
// every field. The reference uses none of our code on its timed path (its context bytes, base64, signature and
// signature check are its own OpenSSL calls), except our SHA-256 in the runs marked openssl_sha=0. The counter
// "ratio" is our time over the reference's (target: 1.3 at most).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/sha256.h"
#include "engine/dispatch/e2e_keys.h"
#include "openssl_calls.h"
#include "side_by_side.h"

namespace {

using quv::DispatchE2EDevice;
using quv::DispatchE2EKeys;
using quv::DispatchE2EMeta;

constexpr std::size_t kDevices = 64;
constexpr std::size_t kBody = 128 * 1024;

namespace openssl = quv::bench::openssl;
using openssl::aead;
using openssl::agree;
using openssl::expand;
using openssl::extract;
using openssl::u;

struct Fixture {
  DispatchE2EKeys sender = DispatchE2EKeys::make("dev-sender", std::string(32, 's'), std::string(32, 'S')).value();
  DispatchE2EKeys receiver = DispatchE2EKeys::make("dev-000", std::string(32, 'r'), std::string(32, 'R')).value();
  std::vector<DispatchE2EDevice> devices;
  DispatchE2EMeta meta{"dev-sender", "request", "session:quv-mac:S", "", "2026-01-02T03:04:05Z", 1, ""};
  std::string title = "A title of ordinary length";
  std::string body = std::string(kBody, 'b');

  Fixture() {
    devices.push_back({receiver.device(), receiver.publicKeys().kemPublic});
    for (std::size_t i = 1; i < kDevices; ++i) {
      const auto keys =
          DispatchE2EKeys::make("dev-" + std::to_string(i), std::string(31, 'k') + char(i), std::string(32, 'K'));
      devices.push_back({keys->device(), keys->publicKeys().kemPublic});
    }
  }
};

// The reference: the same primitives straight from OpenSSL.
struct Reference {
  EVP_PKEY* sign = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, u(std::string(32, 'S')), 32);
  std::string signPublic = openssl::publicOf(EVP_PKEY_ED25519, std::string(32, 'S'));
  EVP_PKEY* receiverKey = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, u(std::string(32, 'r')), 32);
  std::vector<std::string> devicePublic;

  explicit Reference(const Fixture& f) {
    // The devices' public keys from the same raw private keys the fixture made them of.
    for (std::size_t i = 0; i < f.devices.size(); ++i) {
      devicePublic.push_back(
          openssl::publicOf(EVP_PKEY_X25519, i == 0 ? std::string(32, 'r') : std::string(31, 'k') + char(i)));
    }
  }
  ~Reference() {
    EVP_PKEY_free(sign);
    EVP_PKEY_free(receiverKey);
  }

  // The labelled HKDF steps of one wrap, with the same input sizes as HPKE's.
  std::pair<std::string, std::string> schedule(std::string_view dh, std::string_view kemContext,
                                               std::string_view info) const {
    const std::string prk = extract({}, std::string("HPKE-v1KEM\0 eae_prk", 19) + std::string(dh));
    const std::string secret0 = expand(prk, std::string(21, 'l') + std::string(kemContext), 32);
    const std::string pskHash = extract({}, std::string(28, 'p'));
    const std::string infoHash = extract({}, std::string(26, 'i') + std::string(info));
    const std::string secret = extract(secret0, std::string(23, 's'));
    const std::string context = std::string(1, '\0') + pskHash + infoHash;
    return {expand(secret, std::string(22, 'k') + context, 32), expand(secret, std::string(29, 'n') + context, 12)};
  }

  // Standard base64 through OpenSSL's block coder (the envelope's fields travel as text).
  static std::string encode(std::string_view bytes) {
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    out.resize(static_cast<std::size_t>(EVP_EncodeBlock(u(out), u(bytes), static_cast<int>(bytes.size()))));
    return out;
  }
  // The first `size` bytes of a text `encode` wrote.
  static std::string decode(std::string_view text, std::size_t size) {
    std::string out(text.size() / 4 * 3, '\0');
    EVP_DecodeBlock(u(out), u(text), static_cast<int>(text.size()));
    out.resize(size);
    return out;
  }

  // The message's context: its fields joined by NUL bytes, the data every box and the signature bind.
  static std::string context(const Fixture& f) {
    std::string out = f.meta.senderDevice;
    for (const std::string* field : {&f.meta.kind, &f.meta.to, &f.meta.replyTo, &f.meta.sentAt}) {
      out += '\0';
      out += *field;
    }
    return out;
  }

  std::string digest(std::string_view bytes) const {
    if (hashWithOpenSSL) return openssl::sha256(bytes);
    const auto d = quv::SHA256::digest(bytes);
    return std::string(reinterpret_cast<const char*>(d.data()), d.size());
  }

  struct Sealed {
    std::string titleCT, ct, ctSHA256, sig;
    std::vector<std::pair<std::string, std::string>> recipients;  // enc, wrapped key
  };

  Sealed seal(const Fixture& f) const {
    std::string key(32, '\0'), nonces(24, '\0');
    RAND_bytes(u(key), 32);
    RAND_bytes(u(nonces), 24);
    const std::string ctx = context(f);
    const std::string titleBox = nonces.substr(0, 12) + aead(true, key, nonces.substr(0, 12), ctx, f.title);
    const std::string bodyBox = nonces.substr(12) + aead(true, key, nonces.substr(12), ctx, f.body);
    const std::string sum = digest(bodyBox);
    EVP_MD_CTX* m = EVP_MD_CTX_new();
    std::string sig(64, '\0');
    std::size_t n = 64;
    const std::string input = ctx + digest(titleBox) + sum;
    EVP_DigestSignInit(m, nullptr, nullptr, nullptr, sign);
    EVP_DigestSign(m, u(sig), &n, u(input), input.size());
    EVP_MD_CTX_free(m);
    Sealed out{encode(titleBox), encode(bodyBox), encode(sum), encode(sig), {}};
    for (const std::string& pk : devicePublic) {
      std::string raw(32, '\0');
      RAND_bytes(u(raw), 32);
      EVP_PKEY* e = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, u(raw), 32);
      std::string enc(32, '\0');
      std::size_t m32 = 32;
      EVP_PKEY_get_raw_public_key(e, u(enc), &m32);
      const auto [k, nonce] = schedule(agree(e, pk), enc + pk, "quv-dispatch-e2e/1/hpke");
      out.recipients.emplace_back(encode(enc), encode(aead(true, k, nonce, ctx, key)));
      EVP_PKEY_free(e);
    }
    return out;
  }

  // Opens what `seal` made, as the fixture's receiver (the first device).
  std::size_t open(const Fixture& f, const Sealed& env) const {
    const std::string ctx = context(f);
    const std::string titleBox = decode(env.titleCT, 12 + f.title.size() + 16);
    const std::string bodyBox = decode(env.ct, 12 + f.body.size() + 16);
    const std::string sum = decode(env.ctSHA256, 32);
    if (digest(bodyBox) != sum) return 0;
    if (!openssl::verify(signPublic, decode(env.sig, 64), ctx + digest(titleBox) + sum)) return 0;
    std::string mine(32, '\0');
    std::size_t n = 32;
    EVP_PKEY_get_raw_public_key(receiverKey, u(mine), &n);
    const std::string enc = decode(env.recipients[0].first, 32);
    const auto [k, nonce] = schedule(agree(receiverKey, enc), enc + mine, "quv-dispatch-e2e/1/hpke");
    const std::string key = aead(false, k, nonce, ctx, decode(env.recipients[0].second, 48));
    const std::string title = aead(false, key, titleBox.substr(0, 12), ctx, titleBox.substr(12));
    const std::string body = aead(false, key, bodyBox.substr(0, 12), ctx, bodyBox.substr(12));
    return title.size() + body.size();
  }

  bool hashWithOpenSSL = true;
};

void report(benchmark::State& state, const quv::bench::SideBySide& totals) {
  state.counters["ratio"] = totals.ratio();
  state.counters["openssl_ms"] = 1000 * totals.referenceSeconds / static_cast<double>(state.iterations());
}

// The argument is 1 when the reference hashes with OpenSSL's SHA-256, 0 when it uses the system's own as the
// sealing does: the second isolates the cost of everything but the hash.
void seal(benchmark::State& state) {
  const Fixture f;
  Reference ref(f);
  ref.hashWithOpenSSL = state.range(0) == 1;
  const auto totals = quv::bench::sideBySide(
      state, [&] { return f.sender.seal(f.meta, f.title, f.body, f.devices)->recipients.size(); },
      [&] { return ref.seal(f).recipients.size(); });
  report(state, totals);
}

void open(benchmark::State& state) {
  const Fixture f;
  Reference ref(f);
  ref.hashWithOpenSSL = state.range(0) == 1;
  const auto env = f.sender.seal(f.meta, f.title, f.body, f.devices).value();
  const auto sender = f.sender.publicKeys();
  const Reference::Sealed refEnv = ref.seal(f);
  if (ref.open(f, refEnv) != f.title.size() + f.body.size()) state.SkipWithError("the reference does not open");
  const auto totals = quv::bench::sideBySide(
      state, [&] { return f.receiver.open(env, f.meta, sender)->body->size(); }, [&] { return ref.open(f, refEnv); });
  report(state, totals);
}

// Said in the run's header, beside the machine.
const bool kReferenceSaid = (benchmark::AddCustomContext(
                                 "reference", "bare OpenSSL calls doing the same sealing and opening (counter openssl_ms)"),
                             true);

BENCHMARK(seal)->ArgName("openssl_sha")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(open)->ArgName("openssl_sha")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
