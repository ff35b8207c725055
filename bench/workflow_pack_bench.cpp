// The workflow pack's own cipher and inflater on 1 MiB, each beside its reference in the same iteration:
// AES-256-GCM seal and open beside OpenSSL's EVP_aes_256_gcm, and inflating a dynamic-Huffman stream beside
// zlib. The counter "ratio" is our time over the reference's (above 1 = slower). Ours is plain over fast (no
// processor instructions for AES or carry-less products, Huffman codes read one bit at a time); the target is
// that 1 MiB opens and inflates in under 100 ms each. Loading a 1 MiB pack from its record (base64, open, inflate, split and
// index) runs beside the same steps over OpenSSL and zlib; its target is under 50 ms. Searching a common word
// over a 5 MB pack of Markdown documents runs beside `grep -c -i` over the same files unpacked to a scratch
// folder (the program started anew each run, as the tool's callers would), in paired runs that take turns
// going first; the target is within 5x.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <cstring>
#include <map>
#include <string>

#include "grep_count.h"
#include "../tests/support/raw_zlib.h"
#include "engine/workflow/pack/aes_gcm.h"
#include "engine/workflow/pack/flate.h"
#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "paired_runs.h"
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

// The plaintext, in a buffer the next call reuses.
const std::string& opensslOpen(const std::string& sealed, const std::string& key = kKey, const std::string& nonce = kNonce,
                        const std::string& aad = kAad) {
  static std::string out;
  const std::size_t body = sealed.size() - 16;
  out.resize(body);
  std::string tag = sealed.substr(body);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, u(key), u(nonce));
  EVP_DecryptUpdate(ctx, nullptr, &n, u(aad), static_cast<int>(aad.size()));
  EVP_DecryptUpdate(ctx, u(out), &n, u(sealed), static_cast<int>(body));
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, u(tag));
  const int ok = EVP_DecryptFinal_ex(ctx, u(out) + body, &n);
  EVP_CIPHER_CTX_free(ctx);
  if (ok != 1) throw std::runtime_error("OpenSSL refused the sealed bytes");
  return out;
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
      [&] { return opensslOpen(sealed).size(); });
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

// One document of the benchmark packs' catalogues, after a comma unless it is the first.
std::string catalogEntry(std::size_t i, const std::string& path, std::size_t size) {
  return (i == 0 ? "" : ",") + std::string(R"({"kind":"doc","id":"d)") + std::to_string(i) + R"(","path":")" + path +
         R"(","size":)" + std::to_string(size) + "}";
}

// The index files and the manifest beside the documents; `catalog` lacks its closing bracket.
void withIndex(quv::workflow::PackArchive::Entries& entries, const std::string& catalog) {
  entries["i/catalog.json"] = catalog + "]";
  entries["i/known-issues.json"] = "[]";
  entries["c/corrections.json"] = R"({"corrections": []})";
  entries["o/distribution-manifest.json"] =
      R"({"distribution_digest": ")" + quv::workflow::WorkflowPackSealer::payloadDigest(entries, "o/") +
      R"(", "release_version": "1", "source_revision": "0", "project_binding": {"outputs": []}})";
}

// The pack a record carries, about 1 MiB of documents, with the index files the loader reads.
quv::workflow::WorkflowPackEmbedded onePackRecord() {
  using namespace quv::workflow;
  const std::string text = documents();
  PackArchive::Entries entries;
  std::string catalog = "[";
  constexpr std::size_t kFiles = 64, kPart = kSize / kFiles / 2;
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::string path = "docs/" + std::to_string(i) + ".md";
    entries["a/" + path] = text.substr(2 * i * kPart, kPart);
    entries["o/" + path] = text.substr((2 * i + 1) * kPart, kPart);
    catalog += catalogEntry(i, path, kPart);
  }
  withIndex(entries, catalog);
  return WorkflowPackSealer::seal(entries, {"1", "bench"}, WorkflowPackSealer::Keys::random()).value();
}

// Loading the record beside the same steps over OpenSSL's base64 and AES-256-GCM and zlib's inflater, with the
// same split of the payload into entries.
void load(benchmark::State& state) {
  using namespace quv::workflow;
  const WorkflowPackEmbedded record = onePackRecord();
  const std::string key = record.key();
  const std::string aad = PackArchive::aad(WorkflowPackEmbedded::name, record.version, record.pin.distributionDigest);
  const std::size_t header = PackArchive::marker.size() + WorkflowPackEmbedded::name.size() + 1;
  std::string blob(record.blobBase64.size() / 4 * 3, '\0');
  const auto reference = [&] {
    const int decoded = EVP_DecodeBlock(u(blob), u(record.blobBase64), static_cast<int>(record.blobBase64.size()));
    const std::size_t padding = record.blobBase64.ends_with("==") ? 2 : record.blobBase64.ends_with("=") ? 1 : 0;
    const std::string_view bytes(blob.data(), static_cast<std::size_t>(decoded) - padding);
    const std::string nonce(bytes.substr(header, 12));
    const std::string& plain = opensslOpen(std::string(bytes.substr(header + 12)), key, nonce, aad);
    return PackArchive::decodePayload(quv::test::rawInflate(plain, PackArchive::kInflateLimit).value())->size();
  };
  const std::size_t entryCount = record.unpack().value().size();
  if (reference() != entryCount) {
    state.SkipWithError("the reference read other entries");
    return;
  }
  const auto totals = quv::bench::sideBySide(
      state, [&] { return WorkflowPackContent::load(record).value().applied().size(); }, reference);
  quv::bench::reportBytes(state, totals, kSize, "openssl_zlib");
}

// About 5 MB of Markdown in 256 documents with numbered headings, sealed and loaded as the program would.
quv::workflow::WorkflowPackContent searchPack(const std::filesystem::path& unpacked) {
  using namespace quv::workflow;
  std::string text;
  for (int round = 0; round < 5; ++round) text += documents();
  PackArchive::Entries entries;
  std::string catalog = "[";
  constexpr std::size_t kFiles = 256;
  const std::size_t part = text.size() / kFiles;
  std::filesystem::create_directories(unpacked);
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::string path = "docs/" + std::to_string(i) + ".md";
    std::string body = "# Document " + std::to_string(i) + "\nVersion: 1.0\n";
    const std::string chunk = text.substr(i * part, part);
    for (std::size_t at = 0, n = 0; at < chunk.size(); ++n) {
      const std::size_t cut = std::min(chunk.size(), at + 2000);
      body += (n % 4 == 0 ? "## Part " : "### Piece ") + std::to_string(n) + "\n" + chunk.substr(at, cut - at) + "\n";
      at = cut;
    }
    entries["a/" + path] = body;
    std::ofstream(unpacked / (std::to_string(i) + ".md"), std::ios::binary) << body;
    catalog += catalogEntry(i, path, body.size());
  }
  withIndex(entries, catalog);
  const auto record = WorkflowPackSealer::seal(entries, {"1", "bench"}, WorkflowPackSealer::Keys::random()).value();
  return WorkflowPackContent::load(record).value();
}

using quv::bench::grepCount;

void search(benchmark::State& state) {
  const std::filesystem::path unpacked = std::filesystem::temp_directory_path() / "quv-pack-search-bench";
  std::filesystem::remove_all(unpacked);
  const quv::workflow::WorkflowPackContent content = searchPack(unpacked);
  // The most common word of the vocabulary, in upper case so that both fold case.
  std::map<std::string, int> counts;
  for (const auto& [path, bytes] : content.applied()) {
    std::size_t at = 0;
    while (at < bytes.size() && counts.size() < 2000) {
      const std::size_t end = std::min(bytes.find_first_of(" \n", at), bytes.size());
      ++counts[bytes.substr(at, end - at)];
      at = end + 1;
    }
    break;
  }
  std::string word;
  int best = 0;
  for (const auto& [w, n] : counts) {
    if (n > best && w.size() >= 4 && w.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos) {
      best = n;
      word = w;
    }
  }
  for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
  const std::string command = "grep -c -i -r -- '" + word + "' '" + unpacked.string() + "'";
  const std::int64_t ours = content.search(word, std::nullopt, 20).value().total;
  if (ours != grepCount(command)) {
    state.SkipWithError("the search and grep count other lines");
    return;
  }
  // Paired rounds that take turns going first, so that each pair shares the machine's load of the moment.
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(
        15, [&] { benchmark::DoNotOptimize(content.search(word, std::nullopt, 20).value().total); },
        [&] { benchmark::DoNotOptimize(grepCount(command)); });
    state.SetIterationTime(medians.ours);
  }
  std::size_t bytes = 0;
  for (const auto& [path, file] : content.applied()) bytes += file.size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["ours_ms"] = medians.ours * 1e3;
  state.counters["grep_ms"] = medians.reference * 1e3;
  state.counters["ratio"] = medians.ratio;
  state.counters["matching_lines"] = static_cast<double>(ours);
  std::filesystem::remove_all(unpacked);
}

BENCHMARK(search)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(load)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(seal)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(open)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(inflate)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
