// The pack archive: every refusal of open, seal and decodePayload with its exact text, the writer's entry order,
// and a blob made by zlib and OpenSSL that our reader opens.
#include "engine/workflow/pack/pack_archive.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/openssl_gcm.h"
#include "support/raw_zlib.h"
#include "engine/workflow/pack/aes_gcm.h"
#include "engine/workflow/pack/flate.h"
#include "pack_blobs.h"

namespace quv::workflow {
namespace {

using namespace std::string_literals;
using test::kKey;
using test::kNonce;
using test::testAAD;

// The 24 bytes that open a blob of the pack named t3: marker, name and line feed. The 12-byte
// nonce comes next.
const std::string kHeader = "quv-workflow-pack-v1:t3\n";

PackArchive::Entries sample() { return {{"o/a.md", "alpha"}, {"a/a.md", "Alpha"}, {"i/catalog.json", "[]"}}; }

// A success gives "opened", so a case that wrongly passes shows as a text mismatch and error() is
// not read from a value.
std::string failureOf(const std::expected<std::string, PackArchive::Failure>& opened) {
  return opened ? "opened" : opened.error().message;
}

TEST(PackArchive, OpenRefusesEachDamageWithItsText) {
  const std::string blob = test::sealEntries(sample());
  std::string flipped = blob;
  // Offset 14 after the header skips the 12-byte nonce and hits the third byte of ciphertext.
  flipped[kHeader.size() + 14] ^= 1;
  std::string tagFlipped = blob;
  tagFlipped.back() ^= 0x80;
  // With empty plaintext the blob gets past the truncation check and authenticates, and only then
  // fails, because an empty string is no DEFLATE stream.
  const std::string tagOnly =
      kHeader + kNonce + AESGCM::seal(kKey, kNonce, testAAD(), "").value();  // header plus exactly 28 bytes
  // 0x07 has its low three bits set: final bit 1, then block type 3, which DEFLATE reserves.
  const std::string notDeflate = kHeader + kNonce + AESGCM::seal(kKey, kNonce, testAAD(), "\x07").value();
  const std::string header = "pack: blob does not start with \"quv-workflow-pack-v1:";
  struct Case {
    const char* what;
    std::string name, blob, key, aad, message;
  };
  // The cases pin the order of checks: header, length, decryption, decompression. Changing only
  // the version or digest leaves the blob intact but alters the additional data, so the tag no
  // longer matches.
  const Case cases[] = {
      {"another name", "T3", blob, kKey, testAAD(), header + "T3\""},
      {"a longer name", "t33", blob, kKey, testAAD(), header + "t33\""},
      {"another marker", "t3", "quv-workflow-pack-v2:t3\n" + blob.substr(kHeader.size()), kKey, testAAD(),
       header + "t3\""},
      {"no line feed", "t3", "quv-workflow-pack-v1:t3", kKey, testAAD(), header + "t3\""},
      {"empty", "t3", "", kKey, testAAD(), header + "t3\""},
      // The header is checked before the key is looked at.
      {"header before key", "x", blob, "short", testAAD(), header + "x\""},
      {"header plus 27", "t3", kHeader + std::string(27, '\0'), kKey, testAAD(), "pack: blob is truncated"},
      {"version changed", "t3", blob, kKey, PackArchive::aad("t3", "3.1.1", test::kDigest),
       "pack: decrypt: authentication failed"},
      {"digest changed", "t3", blob, kKey, PackArchive::aad("t3", test::kVersion, "sha256:" + std::string(64, 'e')),
       "pack: decrypt: authentication failed"},
      {"wrong key", "t3", blob, std::string(32, 'k'), testAAD(), "pack: decrypt: authentication failed"},
      {"short key", "t3", blob, kKey.substr(1), testAAD(), "pack: decrypt: key is 31 bytes, want 32"},
      {"ciphertext byte", "t3", flipped, kKey, testAAD(), "pack: decrypt: authentication failed"},
      {"tag byte", "t3", tagFlipped, kKey, testAAD(), "pack: decrypt: authentication failed"},
      {"header plus 28", "t3", tagOnly, kKey, testAAD(), "pack: decompress: unexpected end"},
      {"no deflate", "t3", notDeflate, kKey, testAAD(), "pack: decompress: bad block type"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf(PackArchive::open(c.name, c.blob, c.key, c.aad)), c.message) << c.what;
  }
}

TEST(PackArchive, SealRefusesKeyAndNonceOfWrongLengths) {
  // Sixteen bytes would be a valid AES-128 key, but the archive takes only 32.
  EXPECT_EQ(PackArchive::seal("t3", kKey.substr(0, 16), kNonce, "", "").error().message,
            "pack: key is 16 bytes, want 32");
  EXPECT_EQ(PackArchive::seal("t3", kKey, "123", "", "").error().message, "pack: nonce is 3 bytes, want 12");
}

TEST(PackArchive, SealsHeaderNonceCiphertextAndTag) {
  const std::string payload = PackArchive::encodePayload(sample());
  const std::string blob = test::sealEntries(sample());
  ASSERT_TRUE(blob.starts_with(kHeader + kNonce));
  // The rest must equal a seal made step by step here, which can be compared exactly because key
  // and nonce are fixed.
  EXPECT_EQ(blob.substr(kHeader.size() + 12),
            AESGCM::seal(kKey, kNonce, testAAD(), Flate::deflateStored(payload)).value());
  EXPECT_EQ(PackArchive::open("t3", blob, kKey, testAAD()), payload);
  // Zero bytes part name, version and digest, so "t3" with "1" cannot give the same bytes as "t"
  // with "31". The s suffix keeps those zeros in the literals.
  EXPECT_EQ(PackArchive::aad("t3", "1", "sha256:x"), "t3\0"s "1\0"s "sha256:x");
}

TEST(PackArchive, EmptyMapSealsToABlobThatOpensToNoEntries) {
  const std::string blob = test::sealEntries({});
  const auto opened = PackArchive::open("t3", blob, kKey, testAAD());
  // The payload is empty but the sealed stream is not: it holds the five bytes of an empty stored
  // block. So this opens, while a blob sealed over empty plaintext fails to decompress.
  ASSERT_EQ(opened, "");
  EXPECT_EQ(PackArchive::decodePayload(*opened), PackArchive::Entries{});
}

TEST(PackArchive, DecodeRefusesTruncationAndDuplicates) {
  // Both lengths take four bytes, highest first, so this entry is 4 + 2 + 4 + 3 = 13 bytes.
  const std::string one = PackArchive::encodePayload({{"ab", "xyz"}});  // 0002 "ab" 0003 "xyz"
  struct Case {
    const char* what;
    std::string payload, message;
  };
  // The name past the end claims 5 bytes and has 3; its literal is split before "abc" because
  // \x05abc would be read as one hex escape.
  const Case cases[] = {
      {"inside the name length", one + "\0\0"s, "pack payload: truncated"},
      {"name past the end", one + "\0\0\0\x05"s "abc", "pack payload: truncated"},
      {"no data length", one + "\0\0\0\x01"s "q", "pack payload: truncated"},
      {"inside the data length", one + "\0\0\0\x01"s "q\0"s, "pack payload: truncated"},
      {"data past the end", one.substr(0, one.size() - 1), "pack payload: truncated"},
      {"same name", one + one, "pack payload: duplicate entry \"ab\""},
      // Two invalid names that both read as U+FFFD.
      {"alike after repair", "\0\0\0\x01\xff\0\0\0\0\0\0\0\x01\xfe\0\0\0\0"s,
       "pack payload: duplicate entry \"\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    const auto decoded = PackArchive::decodePayload(c.payload);
    EXPECT_EQ(decoded ? "decoded" : decoded.error().message, c.message) << c.what;
  }
  // 0xC3 opens a two-byte UTF-8 sequence that "(" cannot continue, so only that byte becomes
  // U+FFFD and "(" stays.
  EXPECT_EQ(PackArchive::decodePayload("\0\0\0\x02\xc3(\0\0\0\x01z"s).value(),
            (PackArchive::Entries{{"\xEF\xBF\xBD(", "z"}}));
}

TEST(PackArchive, WritesNamesInByteOrderAndReadsAnyOrder) {
  const PackArchive::Entries entries{{"b", "1"}, {"B", "2"}, {"ab", "3"}, {"a", "4"}, {"\xc3\xa9", "5"}, {"z", ""}};
  const std::string payload = PackArchive::encodePayload(entries);
  std::vector<std::string> order;
  for (std::size_t at = 0; at < payload.size();) {
    // Reads only the lowest of the four length bytes, enough for names and values shorter than 256
    // bytes.
    const std::size_t n = static_cast<unsigned char>(payload[at + 3]);
    order.push_back(payload.substr(at + 4, n));
    at += 4 + n;
    at += 4 + static_cast<unsigned char>(payload[at + 3]);
  }
  // Capitals come before small letters, "a" before the longer "ab", and 0xC3 after "z", which
  // holds only if bytes compare as unsigned.
  EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "ab", "b", "z", "\xc3\xa9"}));
  EXPECT_EQ(payload.substr(0, 10), "\0\0\0\x01"s "B" "\0\0\0\x01"s "2");
  const std::string reversed = "\0\0\0\x01"s "z" "\0\0\0\0"s "\0\0\0\x01"s "a" "\0\0\0\x01"s "4";
  EXPECT_EQ(PackArchive::decodePayload(reversed).value(), (PackArchive::Entries{{"a", "4"}, {"z", ""}}));
  EXPECT_EQ(PackArchive::decodePayload(payload).value(), entries);
}

TEST(PackArchive, OpensABlobDeflatedByZlibAndSealedByOpenSSL) {
  // The fixed seed makes the payload the same in each run.
  std::mt19937 rng(152);
  PackArchive::Entries entries;
  for (int i = 0; i < 40; ++i) {
    std::string text;
    while (text.size() < 3000) text += "line " + std::to_string(rng() % 97) + " of the guide\n";
    entries["a/docs/" + std::to_string(i) + ".md"] = text;
  }
  const std::string payload = PackArchive::encodePayload(entries);
  const std::string stream = quv::test::rawDeflate(payload, 9, Z_DEFAULT_STRATEGY);
  // Bits 1 and 2 of the first byte are the type of the first block, and 2 is dynamic Huffman.
  // Without this check the test could pass on another block type and leave dynamic blocks untried,
  // since deflateStored writes only stored ones.
  ASSERT_EQ((static_cast<unsigned char>(stream[0]) >> 1) & 3, 2) << "zlib chose no dynamic-Huffman block";
  // Put together without PackArchive::seal, so a mistake shared by our writer and reader cannot
  // hide.
  const std::string blob = kHeader + kNonce + quv::test::opensslGCMSeal(kKey, kNonce, testAAD(), stream);
  const auto opened = PackArchive::open("t3", blob, kKey, testAAD());
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(PackArchive::decodePayload(*opened).value(), entries);
}

}  // namespace
}  // namespace quv::workflow
