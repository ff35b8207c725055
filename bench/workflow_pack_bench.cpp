// The workflow pack's own cipher and inflater on 1 MiB, each beside its reference in the same iteration:
// AES-256-GCM seal and open beside OpenSSL's EVP_aes_256_gcm, and inflating a dynamic-Huffman stream beside
// zlib. The counter "ratio" is our time over the reference's (above 1 = slower). Ours is slow by design (the
// cipher byte by byte, GHASH bit by bit, Huffman codes read one bit at a time); the target is that 1 MiB opens
// and inflates in under 100 ms each.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <stdexcept>
#include <string>

#include "../tests/support/raw_zlib.h"
#include "engine/workflow/pack/aes_gcm.h"
#include "engine/workflow/pack/flate.h"
#include "side_by_side.h"

namespace {

constexpr std::size_t kSize = 1 << 20;
const std::string kKey(32, '\x5a');
const std::string kNonce(12, '\x07');
const std::string kAad = "quv workflow pack";

const unsigned char* u(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* u(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

std::string randomBytes() {
  std::mt19937_64 rng(14);
  std::string out(kSize, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

// Text of words drawn from a small vocabulary: what a pack of documents looks like to the compressor.
std::string documents() {
  std::mt19937_64 rng(23);
  std::vector<std::string> words;
  for (int i = 0; i < 600; ++i) {
    std::string word;
    for (int n = 2 + static_cast<int>(rng() % 9); n > 0; --n) word += static_cast<char>('a' + rng() % 26);
    words.push_back(word);
  }
  std::string out;
  while (out.size() < kSize) {
    out += words[rng() % words.size()];
    out += rng() % 12 == 0 ? "\n" : " ";
  }
  out.resize(kSize);
  return out;
}

std::string opensslSeal(const std::string& plaintext) {
  static std::string out;
  out.resize(plaintext.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, u(kKey), u(kNonce));
  EVP_EncryptUpdate(ctx, nullptr, &n, u(kAad), static_cast<int>(kAad.size()));
  EVP_EncryptUpdate(ctx, u(out), &n, u(plaintext), static_cast<int>(plaintext.size()));
  EVP_EncryptFinal_ex(ctx, u(out) + plaintext.size(), &n);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, u(out) + plaintext.size());
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

std::size_t opensslOpen(const std::string& sealed) {
  static std::string out;
  const std::size_t body = sealed.size() - 16;
  out.resize(body);
  std::string tag = sealed.substr(body);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, u(kKey), u(kNonce));
  EVP_DecryptUpdate(ctx, nullptr, &n, u(kAad), static_cast<int>(kAad.size()));
  EVP_DecryptUpdate(ctx, u(out), &n, u(sealed), static_cast<int>(body));
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, u(tag));
  const int ok = EVP_DecryptFinal_ex(ctx, u(out) + body, &n);
  EVP_CIPHER_CTX_free(ctx);
  if (ok != 1) throw std::runtime_error("OpenSSL refused the sealed bytes");
  return out.size();
}

void seal(benchmark::State& state) {
  const std::string plaintext = randomBytes();
  if (quv::AESGCM::seal(kKey, kNonce, kAad, plaintext).value() != opensslSeal(plaintext)) {
    state.SkipWithError("the two seal differently");
    return;
  }
  const auto totals = quv::bench::sideBySide(
      state, [&] { return quv::AESGCM::seal(kKey, kNonce, kAad, plaintext)->size(); },
      [&] { return opensslSeal(plaintext).size(); });
  quv::bench::reportBytes(state, totals, kSize, "openssl");
}

void open(benchmark::State& state) {
  const std::string sealed = opensslSeal(randomBytes());
  const auto totals = quv::bench::sideBySide(
      state, [&] { return quv::AESGCM::open(kKey, kNonce, kAad, sealed).value().size(); },
      [&] { return opensslOpen(sealed); });
  quv::bench::reportBytes(state, totals, kSize, "openssl");
}

void inflate(benchmark::State& state) {
  const std::string data = documents();
  const std::string stream = quv::test::rawDeflate(data, 6, Z_DEFAULT_STRATEGY);
  if ((static_cast<unsigned char>(stream[0]) >> 1 & 3) != 2) {
    state.SkipWithError("zlib did not start with a dynamic-Huffman block");
    return;
  }
  const auto totals = quv::bench::sideBySide(
      state, [&] { return quv::Flate::inflate(stream, kSize).value().size(); },
      [&] { return quv::test::rawInflate(stream, kSize)->size(); });
  quv::bench::reportBytes(state, totals, kSize, "zlib");
  state.counters["compressed_ratio"] = static_cast<double>(stream.size()) / static_cast<double>(kSize);
}

BENCHMARK(seal)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(open)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(inflate)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
