// Standard base64 over 8 MB of random bytes (the size of a large prepared image), encoding and strict
// decoding, each beside OpenSSL's block coder doing the same job in the same iteration; the counter
// "ratio" is our time over OpenSSL's (below 1 = faster).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <string>

#include "engine/base/base64.h"
#include "side_by_side.h"

namespace {

constexpr std::size_t kSize = 8 << 20;

std::string randomBytes() {
  std::mt19937_64 rng(64);
  std::string out(kSize, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

std::size_t opensslEncode(const std::string& bytes) {
  static std::string out;
  out.resize((bytes.size() + 2) / 3 * 4 + 1);
  return static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size())));
}

std::size_t opensslDecode(const std::string& text) {
  static std::string out;
  out.resize(text.size() / 4 * 3);
  return static_cast<std::size_t>(EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                  reinterpret_cast<const unsigned char*>(text.data()),
                                                  static_cast<int>(text.size())));
}

void encode(benchmark::State& state) {
  const std::string bytes = randomBytes();
  const auto totals = quv::bench::sideBySide(
      state, [&] { return quv::base64::encode(bytes).size(); }, [&] { return opensslEncode(bytes); });
  quv::bench::reportBytes(state, totals, bytes.size(), "openssl");
}

void decode(benchmark::State& state) {
  const std::string text = quv::base64::encode(randomBytes());
  const auto totals = quv::bench::sideBySide(
      state, [&] { return quv::base64::decode(text)->size(); }, [&] { return opensslDecode(text); });
  quv::bench::reportBytes(state, totals, text.size(), "openssl");
}

BENCHMARK(encode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(decode)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
