#include "engine/workflow/pack/workflow_records.h"

#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jv_fields.h"

namespace quv::workflow::WorkflowRecords {

namespace {

constexpr const char* kNotObject = "not an object";

// Decodes a record from `value` with `read` over its fields, or the first fault.
template <typename Record, typename Read>
std::expected<Record, std::string> decodeWith(const JV& value, Read read) {
  const JObject* object = value.object();
  if (object == nullptr) return std::unexpected(std::string(kNotObject));
  JVFields fields(*object);
  Record record = read(fields);
  if (!fields.ok()) return std::unexpected(*fields.failure());
  return record;
}

// Every element of a JSON array decoded by `decode`, or the first fault with the element's index.
template <typename Record, typename Decode>
std::expected<std::vector<Record>, std::string> array(const JV& value, Decode decode) {
  const JArray* items = value.array();
  if (items == nullptr) return std::unexpected(std::string("not an array"));
  std::vector<Record> out;
  out.reserve(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto record = decode((*items)[i]);
    if (!record) return std::unexpected("element " + std::to_string(i) + ": " + record.error());
    out.push_back(std::move(*record));
  }
  return out;
}

std::expected<JV, std::string> parse(std::string_view bytes) {
  auto value = JSONV::decode(bytes);
  if (!value) return std::unexpected(value.error().description);
  return std::move(*value);
}

class Writer {
 public:
  void put(std::string key, JV value) { object_.set(std::move(key), std::move(value)); }
  void put(std::string key, bool value) { object_.set(std::move(key), JV(value)); }
  void put(std::string key, std::int64_t value) { put(std::move(key), JV::number(std::to_string(value))); }
  template <typename T>
  void put(std::string key, const std::optional<T>& value) {
    if (value) put(std::move(key), *value);
  }
  void put(std::string key, const std::vector<std::string>& values) {
    JArray items(values.begin(), values.end());
    put(std::move(key), JV(std::move(items)));
  }
  JV done() && { return JV(std::move(object_)); }

 private:
  JObject object_;
};

}  // namespace

std::expected<WorkflowEntry, std::string> entry(const JV& value) {
  return decodeWith<WorkflowEntry>(value, [](JVFields& f) {
    WorkflowEntry e;
    e.kind = f.string("kind");
    e.id = f.string("id");
    e.version = f.optionalString("version");
    e.path = f.string("path");
    e.title = f.optionalString("title");
    e.aliases = f.optionalStrings("aliases");
    e.size = f.integer("size");
    e.corrected = f.optionalBoolean("corrected");
    e.added = f.optionalBoolean("added");
    e.versionCorrected = f.optionalBoolean("version_corrected");
    e.originalVersion = f.optionalString("original_version");
    return e;
  });
}

std::expected<WorkflowCorrection, std::string> correction(const JV& value) {
  return decodeWith<WorkflowCorrection>(value, [](JVFields& f) {
    WorkflowCorrection c;
    c.id = f.string("id");
    c.decision = f.string("decision");
    c.reason = f.string("reason");
    c.target = f.string("target");
    c.op = f.string("op");
    c.quvAuthored = f.optionalBoolean("quv_authored");
    return c;
  });
}

std::expected<WorkflowKnownIssue, std::string> knownIssue(const JV& value) {
  return decodeWith<WorkflowKnownIssue>(value, [](JVFields& f) {
    WorkflowKnownIssue k;
    k.kind = f.string("kind");
    k.path = f.string("path");
    k.line = f.optionalInteger("line");
    k.ref = f.string("ref");
    k.detail = f.optionalString("detail");
    return k;
  });
}

JV json(const WorkflowEntry& e) {
  Writer w;
  w.put("kind", e.kind);
  w.put("id", e.id);
  w.put("version", e.version);
  w.put("path", e.path);
  w.put("title", e.title);
  w.put("aliases", e.aliases);
  w.put("size", e.size);
  w.put("corrected", e.corrected);
  w.put("added", e.added);
  w.put("version_corrected", e.versionCorrected);
  w.put("original_version", e.originalVersion);
  return std::move(w).done();
}

JV json(const WorkflowCorrection& c) {
  Writer w;
  w.put("id", c.id);
  w.put("decision", c.decision);
  w.put("reason", c.reason);
  w.put("target", c.target);
  w.put("op", c.op);
  w.put("quv_authored", c.quvAuthored);
  return std::move(w).done();
}

JV json(const WorkflowKnownIssue& k) {
  Writer w;
  w.put("kind", k.kind);
  w.put("path", k.path);
  w.put("line", k.line);
  w.put("ref", k.ref);
  w.put("detail", k.detail);
  return std::move(w).done();
}

std::expected<std::vector<WorkflowEntry>, std::string> catalog(std::string_view bytes) {
  const auto value = parse(bytes);
  if (!value) return std::unexpected(value.error());
  return array<WorkflowEntry>(*value, entry);
}

std::expected<std::vector<WorkflowKnownIssue>, std::string> knownIssues(std::string_view bytes) {
  const auto value = parse(bytes);
  if (!value) return std::unexpected(value.error());
  return array<WorkflowKnownIssue>(*value, knownIssue);
}

std::expected<std::vector<WorkflowCorrection>, std::string> corrections(std::string_view bytes) {
  const auto value = parse(bytes);
  if (!value) return std::unexpected(value.error());
  const JObject* object = value->object();
  if (object == nullptr) return std::unexpected(std::string(kNotObject));
  JVFields fields(*object);
  const JV* list = fields.value("corrections");
  if (list == nullptr) return std::unexpected(*fields.failure());
  return array<WorkflowCorrection>(*list, correction);
}

}  // namespace quv::workflow::WorkflowRecords
