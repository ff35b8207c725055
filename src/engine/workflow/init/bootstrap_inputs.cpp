/*
 * Turns a distribution manifest into the Inputs that sealing and checking work from. readInputs
 * goes through the members in order and returns at the first fault, taking files only through the
 * lookup it is given, so it does not depend on a loaded pack. inputs supplies that lookup from a
 * pack and afterwards compares the manifest's digest with the pin. The small helpers carry the
 * error texts, so a fault reads the same wherever it arises.
 */
#include "engine/workflow/init/bootstrap_inputs.h"

#include <algorithm>

#include "engine/workflow/init/bootstrap_patterns.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow::WorkflowBootstrap {
namespace {

// Begins the messages about the manifest's own members; faults in a schema file begin with "schema
// " and its path instead.
const std::string kPrefix = "distribution manifest: ";

std::unexpected<WorkflowError> fail(std::string text) { return std::unexpected(WorkflowError::message(std::move(text))); }

// A member that must be a non-empty string, of the pattern when one is given.
std::expected<std::string, WorkflowError> text(const JObject& object, std::string_view key,
                                               std::string_view pattern = {}) {
  const JV* value = object[key];
  // An absent member, one that is not a string and an empty string all give the same "is missing"
  // message.
  if (value == nullptr || value->string() == nullptr || value->string()->empty()) {
    return fail(kPrefix + std::string(key) + " is missing");
  }
  if (!pattern.empty() && !matches(pattern, *value->string())) {
    return fail(kPrefix + std::string(key) + " " + JSchema::goQuote(*value->string()) + " is not of its form");
  }
  return *value->string();
}

// Follows the path named under `key` to a file, decodes it as JSON and compiles it. Each of these
// steps fails with its own message, the last three naming the path.
std::expected<JSchema, WorkflowError> schema(const JObject& binding, std::string_view key, const PackFile& file) {
  auto path = text(binding, key);
  if (!path) return std::unexpected(path.error());
  const std::optional<std::string> bytes = file(*path);
  if (!bytes) return fail("schema " + *path + ": file does not exist");
  auto decoded = JSONV::decode(*bytes);
  if (!decoded) return fail("schema " + *path + ": " + decoded.error().description);
  auto compiled = JSchema::make(*decoded);
  if (!compiled) return fail("schema " + *path + ": " + compiled.error().description());
  return std::move(*compiled);
}

bool namesEntry(const JV* outputs) {
  if (outputs == nullptr || outputs->array() == nullptr) return false;
  // One output whose "target" is the entry is enough; elements that are not objects or have no
  // string target are passed over.
  return std::ranges::any_of(*outputs->array(), [](const JV& output) {
    const JObject* object = output.object();
    if (object == nullptr) return false;
    const JV* target = (*object)["target"];
    return target != nullptr && target->string() != nullptr && *target->string() == entry;
  });
}

}  // namespace

std::expected<Inputs, WorkflowError> readInputs(std::string_view manifest, const PackFile& file) {
  auto decoded = JSONV::decode(manifest);
  if (!decoded) return fail(kPrefix + decoded.error().description);
  const JObject* document = decoded->object();
  if (document == nullptr) return fail(kPrefix + "not a JSON object");

  Inputs inputs;
  auto digestText = text(*document, "distribution_digest", kDigestPattern);
  if (!digestText) return std::unexpected(digestText.error());
  auto release = text(*document, "release_version", kReleasePattern);
  if (!release) return std::unexpected(release.error());
  auto revision = text(*document, "source_revision", kRevisionPattern);
  if (!revision) return std::unexpected(revision.error());
  // Moved only after all three have passed, as each is still held in its own expected until then.
  inputs.distributionDigest = std::move(*digestText);
  inputs.releaseVersion = std::move(*release);
  inputs.sourceRevision = std::move(*revision);

  const JV* surfaces = (*document)["enabled_consumer_surfaces"];
  if (surfaces == nullptr || surfaces->array() == nullptr || surfaces->array()->empty()) {
    return fail(kPrefix + "enabled_consumer_surfaces is missing or empty");
  }
  for (const JV& surface : *surfaces->array()) {
    // Consumers must have the project_id form because the seal writes them between quotes without
    // escaping. One bad element refuses the whole manifest.
    if (surface.string() == nullptr || !matches(kProjectIDPattern, *surface.string())) {
      return fail(kPrefix + "consumer " + JSONV::repr(surface) + " is not of its form");
    }
    inputs.consumers.push_back(*surface.string());
  }
  // The list goes into project.yaml and its digest, so sorting makes the seal independent of the
  // manifest's order: "web", "api" is sealed as "api", "web".
  std::ranges::sort(inputs.consumers);

  const JV* bindingValue = (*document)["project_binding"];
  const JObject* binding = bindingValue != nullptr ? bindingValue->object() : nullptr;
  if (binding == nullptr) return fail(kPrefix + "project_binding is missing");
  auto bootstrapEntry = text(*binding, "bootstrap_entry");
  if (!bootstrapEntry) return std::unexpected(bootstrapEntry.error());
  // The entry is named twice in the manifest, and both must agree with this procedure: here as
  // bootstrap_entry, and below as the target of one of the outputs.
  if (*bootstrapEntry != entry) {
    return fail(kPrefix + "bootstrap_entry " + JSchema::goQuote(*bootstrapEntry) + ", this procedure is " +
                std::string(entry));
  }
  inputs.bootstrapEntry = std::move(*bootstrapEntry);
  if (!namesEntry((*binding)["outputs"])) return fail(kPrefix + std::string(entry) + " is not one of its outputs");

  // The dc6 schema is for project.yaml and the dc7 schema for lock.yaml; check applies them in
  // those roles, so swapping them would test each file against the other's rules.
  auto bindingSchema = schema(*binding, "dc6_schema", file);
  if (!bindingSchema) return std::unexpected(bindingSchema.error());
  auto lockSchema = schema(*binding, "dc7_schema", file);
  if (!lockSchema) return std::unexpected(lockSchema.error());
  inputs.bindingSchema = std::move(*bindingSchema);
  inputs.lockSchema = std::move(*lockSchema);
  return inputs;
}

std::expected<Inputs, WorkflowError> inputs(const WorkflowPackContent& pack) {
  // The lookup copies the bytes out because PackFile returns a string of its own. It holds `pack`
  // by reference, which is enough as it is used only during this call.
  auto read = readInputs(pack.manifest(), [&pack](const std::string& path) -> std::optional<std::string> {
    const std::string* bytes = pack.data(path, true);
    if (bytes == nullptr) return std::nullopt;
    return *bytes;
  });
  if (!read) return read;
  // Compares the distribution_digest member, already held to its form by readInputs, with the pin.
  // Errors from readInputs are returned first, so a malformed manifest keeps its more exact
  // message.
  if (read->distributionDigest != pack.pin().distributionDigest) return fail(std::string(kPinMismatch));
  return read;
}

}  // namespace quv::workflow::WorkflowBootstrap
