/*
 * Converts the pack's index records to and from JSON with one field table per record type.
 * Decoding and encoding walk the same table, so an entry added there is both read and written, in
 * table order. std::visit hands each member to the read or write overload that fits its type. The
 * index functions first decode the bytes to a JV, then run the record decoder over each array
 * element, and the first fault comes back as text.
 */
#include "engine/workflow/pack/workflow_records.h"

#include <variant>

#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jv_fields.h"

namespace quv::workflow::WorkflowRecords {

namespace {

constexpr const char* kNotObject = "not an object";

// One field of a record: its JSON key and the member it is read into and written from.
template <typename Record>
struct Field {
  const char* key;
  // A member type needs an alternative here, a read overload and a valueOf overload. The visiting
  // lambdas are compiled for each alternative, so a missing overload stops the build.
  std::variant<std::string Record::*, std::optional<std::string> Record::*, std::int64_t Record::*,
               std::optional<std::int64_t> Record::*, std::optional<bool> Record::*,
               std::optional<std::vector<std::string>> Record::*>
      member;
};

// Each record's fields in declaration order, which is also the order they are written in.
const Field<WorkflowEntry> kEntryFields[] = {
    {"kind", &WorkflowEntry::kind},
    {"id", &WorkflowEntry::id},
    {"version", &WorkflowEntry::version},
    {"path", &WorkflowEntry::path},
    {"title", &WorkflowEntry::title},
    {"aliases", &WorkflowEntry::aliases},
    {"size", &WorkflowEntry::size},
    {"corrected", &WorkflowEntry::corrected},
    {"added", &WorkflowEntry::added},
    {"version_corrected", &WorkflowEntry::versionCorrected},
    {"original_version", &WorkflowEntry::originalVersion},
};
// The keys are the names in the JSON and can differ from the member's, as "quv_authored" does from
// quvAuthored. Changing one changes the file format.
const Field<WorkflowCorrection> kCorrectionFields[] = {
    {"id", &WorkflowCorrection::id},
    {"decision", &WorkflowCorrection::decision},
    {"reason", &WorkflowCorrection::reason},
    {"target", &WorkflowCorrection::target},
    {"op", &WorkflowCorrection::op},
    {"quv_authored", &WorkflowCorrection::quvAuthored},
};
const Field<WorkflowKnownIssue> kKnownIssueFields[] = {
    {"kind", &WorkflowKnownIssue::kind},
    {"path", &WorkflowKnownIssue::path},
    {"line", &WorkflowKnownIssue::line},
    {"ref", &WorkflowKnownIssue::ref},
    {"detail", &WorkflowKnownIssue::detail},
};

// The overload is chosen by the member's type alone. Making a member std::optional therefore
// switches it to the optional accessor without a change to its table entry.
void read(JVFields& fields, const char* key, std::string& out) { out = fields.string(key); }
void read(JVFields& fields, const char* key, std::optional<std::string>& out) { out = fields.optionalString(key); }
void read(JVFields& fields, const char* key, std::int64_t& out) { out = fields.integer(key); }
void read(JVFields& fields, const char* key, std::optional<std::int64_t>& out) { out = fields.optionalInteger(key); }
void read(JVFields& fields, const char* key, std::optional<bool>& out) { out = fields.optionalBoolean(key); }
void read(JVFields& fields, const char* key, std::optional<std::vector<std::string>>& out) {
  out = fields.optionalStrings(key);
}

JV valueOf(const std::string& s) { return JV(s); }
// Goes through decimal text, so the full 64-bit range keeps its digits; a double would already
// round 9007199254740993.
JV valueOf(std::int64_t n) { return JV::number(std::to_string(n)); }
JV valueOf(bool b) { return JV(b); }
// The iterator pair builds one JV per string, in the same order; an empty list gives an empty
// array.
JV valueOf(const std::vector<std::string>& items) { return JV(JArray(items.begin(), items.end())); }

template <typename T>
void write(JObject& out, const char* key, const T& value) {
  out.set(key, valueOf(value));
}
template <typename T>
void write(JObject& out, const char* key, const std::optional<T>& value) {
  // Tests presence, not content: an optional holding false or an empty list is still written, and
  // only an absent one leaves its key out. For an optional member this overload is preferred as
  // the more specialized one.
  if (value) out.set(key, valueOf(*value));
}

// A record read from `value` field by field, or the first fault.
template <typename Record, std::size_t N>
std::expected<Record, std::string> decodeFields(const JV& value, const Field<Record> (&table)[N]) {
  const JObject* object = value.object();
  if (object == nullptr) return std::unexpected(std::string(kNotObject));
  // The fields object gathers the outcome of the reads below and is asked for it once at the end.
  JVFields fields(*object);
  Record record;
  for (const Field<Record>& field : table) {
    // The loop does not stop at a fault. The remaining fields are still read, and the record is
    // thrown away afterwards if any read failed.
    std::visit([&](auto member) { read(fields, field.key, record.*member); }, field.member);
  }
  // Must come before the record is returned, as the reads themselves report nothing to this
  // function.
  if (!fields.ok()) return std::unexpected(*fields.failure());
  return record;
}

template <typename Record, std::size_t N>
JV encodeFields(const Record& record, const Field<Record> (&table)[N]) {
  JObject out;
  for (const Field<Record>& field : table) {
    std::visit([&](auto member) { write(out, field.key, record.*member); }, field.member);
  }
  return JV(std::move(out));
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
    // The index counts from zero and precedes the record's own fault: a third element that is a
    // number gives "element 2: not an object". Records decoded before it are discarded.
    if (!record) return std::unexpected("element " + std::to_string(i) + ": " + record.error());
    out.push_back(std::move(*record));
  }
  return out;
}

std::expected<JV, std::string> parse(std::string_view bytes) {
  auto value = JSONV::decode(bytes);
  // Only the decoder's description is passed on, so JSON faults and record faults reach callers as
  // the same kind of plain text.
  if (!value) return std::unexpected(value.error().description);
  return std::move(*value);
}

}  // namespace

std::expected<WorkflowEntry, std::string> entry(const JV& value) { return decodeFields(value, kEntryFields); }
std::expected<WorkflowCorrection, std::string> correction(const JV& value) {
  return decodeFields(value, kCorrectionFields);
}
std::expected<WorkflowKnownIssue, std::string> knownIssue(const JV& value) {
  return decodeFields(value, kKnownIssueFields);
}

JV json(const WorkflowEntry& e) { return encodeFields(e, kEntryFields); }
JV json(const WorkflowCorrection& c) { return encodeFields(c, kCorrectionFields); }
JV json(const WorkflowKnownIssue& k) { return encodeFields(k, kKnownIssueFields); }

std::expected<std::vector<WorkflowEntry>, std::string> catalog(std::string_view bytes) {
  const auto value = parse(bytes);
  if (!value) return std::unexpected(value.error());
  // The record type is spelled out because array uses it only in its result, where it cannot be
  // deduced.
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
  // Only this member is asked for, and other members of the object are not looked at here. A null
  // result means fields holds the fault, which is why failure() is read without a test.
  const JV* list = fields.value("corrections");
  if (list == nullptr) return std::unexpected(*fields.failure());
  // Element faults are worded as in the other two index files, without naming the "corrections"
  // member.
  return array<WorkflowCorrection>(*list, correction);
}

}  // namespace quv::workflow::WorkflowRecords
