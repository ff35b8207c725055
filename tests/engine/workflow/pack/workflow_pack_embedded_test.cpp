// Unpacking a record: the base64 text, the key halves, and the fields bound to the blob or carried beside it.
#include "engine/workflow/pack/workflow_pack_embedded.h"

#include <gtest/gtest.h>

#include "pack_blobs.h"

namespace quv::workflow {
namespace {

// Entries whose blob's base64 text ends in "==", so that its last character has bits left over.
const PackArchive::Entries kEntries = [] {
  // A blob of 3n+1 bytes leaves one byte for the last base64 group. Its 8 bits take two characters
  // of 6 bits each, so four bits are spare and "==" fills the group. The "no padding" and
  // "left-over bits" cases rely on this.
  PackArchive::Entries entries{{"a/x.md", "X"}, {"o/x.md", "x"}};
  while (test::sealEntries(entries).size() % 3 != 1) entries["a/x.md"] += " ";
  return entries;
}();

// Success gives a word that is no error text, so a damaged record that still unpacks fails the
// comparison instead of passing unseen.
std::string unpackFailure(const WorkflowPackEmbedded& record) {
  const auto unpacked = record.unpack();
  return unpacked ? "unpacked" : unpacked.error().message;
}

// The halves combine by exclusive or. For byte 0, recordOf stores 0x3C and 0xA0 ^ 0x3C = 0x9C, and
// 0x3C ^ 0x9C gives 0xA0 again.
TEST(WorkflowPackEmbedded, KeyIsTheHalvesCombinedAndUnpacksEveryEntry) {
  const WorkflowPackEmbedded record = test::recordOf(test::sealEntries(kEntries));
  EXPECT_EQ(record.key(), test::kKey);
  EXPECT_EQ(record.unpack().value(), kEntries);
  // Exclusive or does not depend on the order, so exchanged halves give the same key.
  WorkflowPackEmbedded swapped = record;
  std::swap(swapped.keyA, swapped.keyB);
  EXPECT_EQ(swapped.unpack().value(), kEntries);
  EXPECT_EQ(WorkflowPackEmbedded::name, "t3");
}

TEST(WorkflowPackEmbedded, RefusesEachDamageWithItsText) {
  const WorkflowPackEmbedded good = test::recordOf(test::sealEntries(kEntries));
  const std::string auth = "pack: decrypt: authentication failed";
  const std::string notBase64 = "pack: blob is not base64";
  struct Case {
    const char* what;
    // A plain function pointer is enough, since none of the lambdas captures anything.
    void (*change)(WorkflowPackEmbedded&);
    std::string message;
  };
  // The base64 reading is strict: white space, missing padding and the URL alphabet are refused
  // before any decryption. The version and the distribution digest enter the associated data, so
  // changing them fails the tag just as a wrong key byte does. An empty text is valid base64 for
  // no bytes and so gets as far as the header check.
  const Case cases[] = {
      {"line break", [](WorkflowPackEmbedded& r) { r.blobBase64.insert(76, "\n"); }, notBase64},
      {"blank", [](WorkflowPackEmbedded& r) { r.blobBase64.insert(8, " "); }, notBase64},
      {"trailing line feed", [](WorkflowPackEmbedded& r) { r.blobBase64 += "\n"; }, notBase64},
      {"no padding", [](WorkflowPackEmbedded& r) { r.blobBase64.erase(r.blobBase64.find('=')); }, notBase64},
      {"url alphabet", [](WorkflowPackEmbedded& r) { r.blobBase64[0] = '-'; }, notBase64},
      // The last character before the padding with a left-over bit set spells the same bytes another way.
      {"left-over bits",
       [](WorkflowPackEmbedded& r) {
         // With four spare bits at zero, this character is A, Q, g or w. Adding one gives B, R, h
         // or x, which sets the lowest spare bit and leaves the decoded byte as it was.
         const std::size_t last = r.blobBase64.find('=') - 1;
         r.blobBase64[last] = static_cast<char>(r.blobBase64[last] + 1);
       },
       notBase64},
      {"version", [](WorkflowPackEmbedded& r) { r.version = "3.1.1"; }, auth},
      {"distribution digest", [](WorkflowPackEmbedded& r) { r.pin.distributionDigest.back() = 'e'; }, auth},
      {"byte of keyA", [](WorkflowPackEmbedded& r) { r.keyA[5] ^= 1; }, auth},
      {"byte of keyB", [](WorkflowPackEmbedded& r) { r.keyB[31] ^= 0x80; }, auth},
      {"another blob",
       [](WorkflowPackEmbedded& r) { r.blobBase64 = base64::encode("quv-workflow-pack-v1:t4\n" + std::string(40, 'x')); },
       "pack: blob does not start with \"quv-workflow-pack-v1:t3\""},
      {"empty blob", [](WorkflowPackEmbedded& r) { r.blobBase64.clear(); },
       "pack: blob does not start with \"quv-workflow-pack-v1:t3\""},
  };
  for (const Case& c : cases) {
    // Each case damages its own copy, so no change carries over to the next.
    WorkflowPackEmbedded record = good;
    c.change(record);
    EXPECT_EQ(unpackFailure(record), c.message) << c.what;
  }
  // A payload that does not decode fails as decodePayload does.
  const std::string truncated =
      PackArchive::seal("t3", test::kKey, test::kNonce, test::testAAD(), std::string("\0\0\0\x09", 4)).value();
  // This blob is sealed with the right key and associated data, so the tag passes and only the
  // decoding of the payload can fail. The length 4 is given because the leading zero bytes would
  // end a plain C string.
  EXPECT_EQ(unpackFailure(test::recordOf(truncated)), "pack payload: truncated");
}

// Of the pin, only distributionDigest is bound to the blob. The fields set here, even to empty or
// negative values, do not affect unpacking, so a successful unpack says nothing about them.
TEST(WorkflowPackEmbedded, CarriedFieldsAreNotChecked) {
  WorkflowPackEmbedded record = test::recordOf(test::sealEntries(kEntries));
  record.packDigest = "anything";
  record.correctionsDigest = "";
  record.pin.distribution = "other";
  record.pin.releaseVersion = "9";
  record.pin.sourceRevision = "";
  record.pin.contentReleaseID = "x";
  record.pin.outputs = -4;
  EXPECT_EQ(record.unpack().value(), kEntries);
  WorkflowPackEmbedded::Pin pin = record.pin;
  EXPECT_EQ(pin, record.pin);
  pin.outputs = 5;
  EXPECT_NE(pin, record.pin);
}

}  // namespace
}  // namespace quv::workflow
