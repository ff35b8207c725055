/*
 * Turns a pack folder into a sealed record and prints that record as C++ source. `sealFolder`
 * reads the files and pack.json through `readFolder`, then `seal` validates the entries, computes
 * the digests, compares one of them with what the manifest states, and encrypts the encoded
 * payload. `cppSource` writes the finished record as a function that rebuilds it field by field.
 * Failures travel as text that in most cases starts with the file at fault. The order inside
 * `seal` matters: the checks come first because later steps rely on entries they have proved
 * present.
 */
#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"

#include <span>

#include "engine/base/base64.h"
#include "engine/base/files.h"
#include "engine/base/ids.h"
#include "engine/base/sha256.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jv_fields.h"
#include "engine/workflow/pack/workflow_records.h"

namespace quv::workflow::WorkflowPackSealer {

namespace {

namespace fs = std::filesystem;

// These four folders make up the payload; anything else in the pack folder stays out of it. Their
// names become the first part of each entry name, which the digests select by.
constexpr std::string_view kFolders[] = {"a", "c", "i", "o"};
// States the digest of the other "o/" entries, so it has to be left out when that digest is
// computed.
const std::string kManifest = "o/distribution-manifest.json";

std::string text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

std::unexpected<std::string> refuse(std::string_view file, std::string_view why) {
  return std::unexpected(std::string(file) + ": " + std::string(why));
}

// The manifest's object, or the fault in it.
std::expected<JObject, std::string> manifestObject(const PackArchive::Entries& entries) {
  const auto found = entries.find(kManifest);
  if (found == entries.end()) return refuse(kManifest, "missing");
  auto value = JSONV::decode(found->second);
  if (!value) return refuse(kManifest, value.error().description);
  if (value->object() == nullptr) return refuse(kManifest, "not an object");
  return std::move(*value->object());
}

// Every ".json" entry is JSON, and the three index files hold their records.
std::expected<void, std::string> checkJSON(const PackArchive::Entries& entries) {
  for (const auto& [name, bytes] : entries) {
    // Entries with another ending are sealed as they are, without being parsed.
    if (!name.ends_with(".json")) continue;
    if (auto value = JSONV::decode(bytes); !value) return refuse(name, value.error().description);
  }
  // Takes the reader as a parameter because the three readers return different record types; just
  // their success or error is used here. A missing file is a refusal, so after checkJSON all three
  // entries are known to exist.
  const auto check = [&](const std::string& name, auto read) -> std::expected<void, std::string> {
    const auto found = entries.find(name);
    if (found == entries.end()) return refuse(name, "missing");
    if (auto records = read(found->second); !records) return refuse(name, records.error());
    return {};
  };
  if (auto checked = check("i/catalog.json", WorkflowRecords::catalog); !checked) return checked;
  if (auto checked = check("i/known-issues.json", WorkflowRecords::knownIssues); !checked) return checked;
  return check("c/corrections.json", WorkflowRecords::corrections);
}

// Adds the files below one folder, at any depth, and reports through `fault`, which stays empty on
// success. A folder that does not exist is no fault here; if it should have held a required file,
// checkJSON or manifestObject reports that file as missing.
void addFiles(const fs::path& root, std::string_view folder, PackArchive::Entries& out, std::string& fault) {
  const fs::path base = root / folder;
  std::error_code error;
  if (!fs::is_directory(base, error)) return;
  for (auto it = fs::recursive_directory_iterator(base, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    // The generic form uses forward slashes on each platform, so the entry names, and the digests
    // over them, do not depend on where the pack is built. A file x.json in o/sub becomes
    // "o/sub/x.json".
    const std::string name = std::string(folder) + "/" + it->path().lexically_relative(base).generic_string();
    auto bytes = files::readRegularFile(it->path(), 256u << 20);
    if (!bytes) {
      fault = name + ": " + bytes.error().describe();
      return;
    }
    out.emplace(name, std::move(*bytes));
  }
  // An iterator that fails to open or to advance ends the loop like a normal end does; this test
  // tells the two apart, so a half-read folder is not sealed as if it were complete.
  if (error) fault = std::string(folder) + ": " + error.message();
}

void appendBytesLiteral(std::string& out, std::span<const std::uint8_t> bytes) {
  out += '{';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ", ";
    // to_string takes the byte as a number; appending it directly would add a raw character. Bytes
    // 1 and 255 come out as {1, 255}.
    out += std::to_string(bytes[i]);
  }
  out += '}';
}

}  // namespace

// Three independent draws: the cipher key, the value it is later XORed with, and the GCM nonce. A
// nonce must not serve twice under one key, so each sealing should use fresh Keys.
Keys Keys::random() {
  Keys keys;
  ids::randomBytes(keys.key);
  ids::randomBytes(keys.keyA);
  ids::randomBytes(keys.nonce);
  return keys;
}

// Hashes the chosen entries in the payload encoding, under their full names, so renaming a file
// changes the digest as much as editing it does. The length prefixes also keep a byte moved from a
// name into its data from going unnoticed.
std::string payloadDigest(const PackArchive::Entries& entries, std::string_view prefix, std::string_view except) {
  PackArchive::Entries chosen;
  for (const auto& [name, bytes] : entries) {
    if (name.starts_with(prefix) && name != except) chosen.emplace(name, bytes);
  }
  return SHA256::digestText(PackArchive::encodePayload(chosen));
}

std::expected<std::pair<PackArchive::Entries, Metadata>, std::string> readFolder(const fs::path& folder) {
  PackArchive::Entries entries;
  std::string fault;
  for (std::string_view sub : kFolders) {
    addFiles(folder, sub, entries, fault);
    if (!fault.empty()) return std::unexpected(fault);
  }
  // pack.json lies beside the four folders, so its two values reach the record but the file itself
  // is not part of the payload.
  auto metadataBytes = files::readRegularFile(folder / "pack.json");
  if (!metadataBytes) return refuse("pack.json", metadataBytes.error().describe());
  auto value = JSONV::decode(*metadataBytes);
  if (!value) return refuse("pack.json", value.error().description);
  if (value->object() == nullptr) return refuse("pack.json", "not an object");
  JVFields fields(*value->object());
  Metadata metadata{fields.string("version"), fields.string("distribution")};
  // Asked once after both reads, since JVFields holds on to a failure.
  if (!fields.ok()) return refuse("pack.json", *fields.failure());
  return std::pair{std::move(entries), std::move(metadata)};
}

// Everything that can be wrong with the content is refused before the key is used. The result
// depends on the entries, the metadata and the keys alone, so the same three give the same record.
std::expected<WorkflowPackEmbedded, std::string> seal(const PackArchive::Entries& entries, const Metadata& metadata,
                                                      const Keys& keys) {
  if (auto checked = checkJSON(entries); !checked) return std::unexpected(checked.error());
  auto manifest = manifestObject(entries);
  if (!manifest) return std::unexpected(manifest.error());

  WorkflowPackEmbedded record;
  record.version = metadata.version;
  record.pin.distribution = metadata.distribution;
  record.pin.distributionDigest = payloadDigest(entries, PackArchive::Prefix::original, kManifest);
  record.packDigest = payloadDigest(entries, "a/");
  // Dereferenced without a test because checkJSON has already refused a pack without this file.
  const auto corrections = entries.find("c/corrections.json");
  record.correctionsDigest = SHA256::digestText(corrections->second);
  const std::string payload = PackArchive::encodePayload(entries);
  // Covers every entry, the manifest included, but neither key nor nonce: sealing the same files
  // again under new keys keeps this ID while the blob changes.
  record.pin.contentReleaseID = SHA256::digestText(payload);

  JVFields fields(*manifest);
  // Held back until fields.ok() has been checked, so that a missing or mistyped key is reported as
  // such and not as a digest mismatch.
  const std::string stated = fields.string("distribution_digest");
  record.pin.releaseVersion = fields.string("release_version");
  record.pin.sourceRevision = fields.string("source_revision");
  // The binding is optional; without it the output count keeps its default. When it is there, it
  // must be an object with an "outputs" array, and the array's size is what gets recorded.
  if (const JV* binding = fields.value("project_binding"); binding != nullptr) {
    const JObject* object = binding->object();
    if (object == nullptr) return refuse(kManifest, "key \"project_binding\": expected an object");
    JVFields bindingFields(*object);
    const JV* outputs = bindingFields.value("outputs");
    if (outputs == nullptr || outputs->array() == nullptr) {
      return refuse(kManifest, "key \"project_binding\": key \"outputs\": expected an array");
    }
    record.pin.outputs = static_cast<std::int64_t>(outputs->array()->size());
  }
  if (!fields.ok()) return refuse(kManifest, *fields.failure());
  // Stops the build when a file under "o/" was changed, added or removed without the manifest
  // being updated.
  if (stated != record.pin.distributionDigest) {
    return refuse(kManifest, "distribution_digest is \"" + stated + "\", the files give \"" +
                                 record.pin.distributionDigest + "\"");
  }

  // The record carries the key as two halves whose XOR is the key: key byte 0x5A with keyA byte
  // 0x0F gives keyB 0x55, and 0x55 ^ 0x0F is 0x5A again.
  record.keyA = keys.keyA;
  for (std::size_t i = 0; i < record.keyB.size(); ++i) {
    record.keyB[i] = static_cast<std::uint8_t>(keys.key[i] ^ keys.keyA[i]);
  }
  // Made from the values stored in the record, so whoever opens the blob can rebuild it from
  // there; changing the version or the digest afterwards makes the tag check fail.
  const std::string aad = PackArchive::aad(WorkflowPackEmbedded::name, record.version, record.pin.distributionDigest);
  auto blob = PackArchive::seal(WorkflowPackEmbedded::name, text(keys.key), text(keys.nonce), aad, payload);
  if (!blob) return std::unexpected(blob.error().message);
  record.blobBase64 = base64::encode(*blob);
  return record;
}

std::expected<WorkflowPackEmbedded, std::string> sealFolder(const fs::path& folder, const Keys& keys) {
  const auto read = readFolder(folder);
  if (!read) return std::unexpected(read.error());
  return seal(read->first, read->second, keys);
}

std::string cppSource(const WorkflowPackEmbedded& record) {
  // JSON string literals are valid C++ string literals for ASCII text; the record's texts are read from
  // JSON, so any other character goes through as UTF-8 of a UTF-8 source.
  const auto literal = [](std::string_view s) { return JSONIndent::encodeString(s); };
  std::string out;
  out.reserve(record.blobBase64.size() + record.blobBase64.size() / 100 * 4 + 2048);
  out += "// Generated by the workflow pack sealer at build time; not kept in the repository.\n";
  out += "#include \"engine/workflow/pack/workflow_pack_data.h\"\n\n";
  out += "namespace quv::workflow {\n\nnamespace {\n\nconstexpr char kBlob[] =\n";
  constexpr std::size_t kLine = 100;
  // Adjacent string literals are joined by the C++ compiler, so the blob can be split freely: 250
  // characters become lines of 100, 100 and 50. Base64 text has no character that needs escaping.
  for (std::size_t at = 0; at < record.blobBase64.size(); at += kLine) {
    out += "    \"";
    out += record.blobBase64.substr(at, kLine);
    out += "\"\n";
  }
  // An empty blob would leave kBlob without an initializer, which does not compile.
  if (record.blobBase64.empty()) out += "    \"\"\n";
  out += ";\n\n}  // namespace\n\nstd::optional<WorkflowPackEmbedded> builtInWorkflowPack() {\n";
  out += "  WorkflowPackEmbedded record;\n";
  // In the generated code, the - 1 leaves out the zero byte that ends the literal.
  out += "  record.blobBase64.assign(kBlob, sizeof kBlob - 1);\n";
  out += "  record.keyA = ";
  appendBytesLiteral(out, record.keyA);
  out += ";\n  record.keyB = ";
  appendBytesLiteral(out, record.keyB);
  out += ";\n";
  out += "  record.version = " + literal(record.version) + ";\n";
  out += "  record.correctionsDigest = " + literal(record.correctionsDigest) + ";\n";
  out += "  record.packDigest = " + literal(record.packDigest) + ";\n";
  out += "  record.pin.distribution = " + literal(record.pin.distribution) + ";\n";
  out += "  record.pin.releaseVersion = " + literal(record.pin.releaseVersion) + ";\n";
  out += "  record.pin.sourceRevision = " + literal(record.pin.sourceRevision) + ";\n";
  out += "  record.pin.contentReleaseID = " + literal(record.pin.contentReleaseID) + ";\n";
  out += "  record.pin.distributionDigest = " + literal(record.pin.distributionDigest) + ";\n";
  out += "  record.pin.outputs = " + std::to_string(record.pin.outputs) + ";\n";
  out += "  return record;\n}\n\n}  // namespace quv::workflow\n";
  return out;
}

}  // namespace quv::workflow::WorkflowPackSealer
