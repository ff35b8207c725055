/*
 * Drafts, writes and reads back the initialization record. The constructor derives the dependent
 * fields, json() lays the record out as an ordered object, and compact() turns a value into text
 * by passing a small writer to the JSON walk; marshal() joins those two. from() goes the other way
 * without judging, so a record read from incomplete JSON looks the same as one whose members were
 * really empty or false.
 */
#include "engine/workflow/init/initialization_record.h"

#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jv_walk.h"

namespace quv::workflow::WorkflowInitialization {
namespace {

// A string value: the family's literal with the three HTML-significant characters escaped after it.
void appendValueString(std::string& out, std::string_view text) {
  for (char c : JSONIndent::encodeString(text)) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out.push_back(c);
    }
  }
}

JV strings(const std::vector<std::string>& list) {
  JArray array;
  array.reserve(list.size());
  for (const std::string& s : list) array.emplace_back(s);
  return array;
}

const std::string kEmpty;

// A null object gives null back, and str and flag take null as well, so from() can read the
// members of an absent block without testing for it.
const JObject* member(const JObject* object, std::string_view key) {
  if (object == nullptr) return nullptr;
  const JV* value = (*object)[key];
  return value != nullptr ? value->object() : nullptr;
}

std::string str(const JObject* object, std::string_view key) {
  if (object == nullptr) return kEmpty;
  const JV* value = (*object)[key];
  return value != nullptr && value->string() != nullptr ? *value->string() : kEmpty;
}

// Just a JSON true gives true; the string "true" or the number 1 reads as false.
bool flag(const JObject* object, std::string_view key) {
  if (object == nullptr) return false;
  const JV* value = (*object)[key];
  return value != nullptr && value->boolean() != nullptr && *value->boolean();
}

}  // namespace

Record::Record(std::string mode, Target target, Template templ, Selection selection, std::string authorization)
    : mode(std::move(mode)),
      target(std::move(target)),
      template_(std::move(templ)),
      selection(std::move(selection)),
      authorization(std::move(authorization)) {
  // The parameter `target` hides the member and has already been moved from, so the member must be
  // read through `this`; the same holds for `mode` below.
  rollbackRevision = this->target.initialRevision;
  // A mode other than modeCopy takes the materialized branch. The remaining flags of the copy and
  // bootstrap blocks keep their default of false.
  const bool copying = this->mode == modeCopy;
  copy.performed = copying;
  copy.strategy = copying ? strategyCopy : strategyMaterialized;
  bootstrap.execution = notRun;
  operationalQualification = notRun;
  release = notRun;
  deployment = notRun;
  state = statePlanned;
}

JObject Record::json() const {
  // The nested objects are filled first and then moved into the outer one, so each must be
  // complete before its set call below.
  JObject targetObject;
  targetObject.set("repository_identity", target.repositoryIdentity);
  targetObject.set("initial_revision", target.initialRevision);
  JObject templateObject;
  templateObject.set("template_id", template_.templateID);
  templateObject.set("revision", template_.revision);
  templateObject.set("qualification_state", template_.qualificationState);
  JObject selectionObject;
  selectionObject.set("platform", selection.platform);
  selectionObject.set("execution_variant", selection.executionVariant);
  selectionObject.set("consumers", strings(selection.consumers));
  selectionObject.set("runtime", selection.runtime);
  selectionObject.set("development", selection.development);
  selectionObject.set("tools", selection.tools);
  JObject copyObject;
  copyObject.set("performed", copy.performed);
  copyObject.set("strategy", copy.strategy);
  copyObject.set("template_git_metadata_copied", copy.templateGitMetadataCopied);
  copyObject.set("destructive_delete", copy.destructiveDelete);
  copyObject.set("unexpected_overwrite", copy.unexpectedOverwrite);
  JObject bootstrapObject;
  bootstrapObject.set("execution", bootstrap.execution);
  bootstrapObject.set("project_binding_present", bootstrap.projectBindingPresent);
  bootstrapObject.set("resolved_lock_present", bootstrap.resolvedLockPresent);

  JObject object;
  // The order of these calls is the member order of the object, and so of the text marshal()
  // gives; moving one changes the bytes.
  object.set("record_type", recordType);
  object.set("version", version);
  object.set("mode", mode);
  object.set("target", std::move(targetObject));
  object.set("template", std::move(templateObject));
  object.set("selection", std::move(selectionObject));
  object.set("authorization", authorization);
  object.set("rollback_revision", rollbackRevision);
  object.set("copy", std::move(copyObject));
  object.set("bootstrap", std::move(bootstrapObject));
  object.set("operational_qualification", operationalQualification);
  object.set("release", release);
  object.set("deployment", deployment);
  object.set("state", state);
  return object;
}

// The writer supplies the callbacks that JSONV::walk drives: leaf for a finished value, open and
// close around a container, comma and key between. White space is absent because no callback
// writes it.
std::string Record::compact(const JV& value) {
  struct Writer {
    std::string out;
    void leaf(const JV& v) {
      switch (v.kind()) {
        case JV::Kind::boolean: out += *v.boolean() ? "true" : "false"; break;
        case JV::Kind::null: out += "null"; break;
        // The stored literal is copied as it stands, so a number is not reformatted or rounded on
        // its way through.
        case JV::Kind::number: out += v.number()->literal; break;
        case JV::Kind::string: appendValueString(out, *v.string()); break;
        // leaf writes a container as an empty pair and drops nothing only if the container has no
        // elements; one with content has to come through open and close.
        case JV::Kind::array: out += "[]"; break;
        case JV::Kind::object: out += "{}"; break;
      }
    }
    void open(bool array) { out.push_back(array ? '[' : '{'); }
    void close(bool array) { out.push_back(array ? ']' : '}'); }
    void comma() { out.push_back(','); }
    void key(const std::string& key) {
      // Keys bypass appendValueString, which is why the three extra escapes apply to string values
      // alone.
      JSONIndent::appendString(out, key);
      out.push_back(':');
    }
  } writer;
  JSONV::walk(value, writer);
  // `out` is a member of a local object, not a local itself, so without std::move the return would
  // copy the text.
  return std::move(writer.out);
}

std::string Record::marshal() const { return compact(JV(json())); }

std::optional<Record> Record::from(const JObject& object) {
  // The default constructor presets recordType and version. Both are overwritten at once, so a
  // missing "record_type" ends up empty and not as the valid default.
  Record record;
  record.recordType = str(&object, "record_type");
  record.version = str(&object, "version");
  record.mode = str(&object, "mode");
  record.authorization = str(&object, "authorization");
  record.rollbackRevision = str(&object, "rollback_revision");
  record.operationalQualification = str(&object, "operational_qualification");
  record.release = str(&object, "release");
  record.deployment = str(&object, "deployment");
  record.state = str(&object, "state");

  const JObject* target = member(&object, "target");
  // These braces fill the struct by position. Reordering fields in Target, Template, Copy or
  // Bootstrap would still compile where the types agree, but would swap values here.
  record.target = {str(target, "repository_identity"), str(target, "initial_revision")};
  const JObject* templ = member(&object, "template");
  record.template_ = {str(templ, "template_id"), str(templ, "revision"), str(templ, "qualification_state")};
  const JObject* selection = member(&object, "selection");
  record.selection.platform = str(selection, "platform");
  record.selection.executionVariant = str(selection, "execution_variant");
  if (const JV* consumers = selection != nullptr ? (*selection)["consumers"] : nullptr;
      consumers != nullptr && consumers->array() != nullptr) {
    for (const JV& element : *consumers->array()) {
      // Elements that are not strings are dropped and the others keep their order: ["a", 1, "b"]
      // gives "a" and "b". A record read this way need not marshal back to the same text.
      if (element.string() != nullptr) record.selection.consumers.push_back(*element.string());
    }
  }
  record.selection.runtime = flag(selection, "runtime");
  record.selection.development = flag(selection, "development");
  record.selection.tools = flag(selection, "tools");
  const JObject* copy = member(&object, "copy");
  record.copy = {flag(copy, "performed"), str(copy, "strategy"), flag(copy, "template_git_metadata_copied"),
                 flag(copy, "destructive_delete"), flag(copy, "unexpected_overwrite")};
  const JObject* bootstrap = member(&object, "bootstrap");
  record.bootstrap = {str(bootstrap, "execution"), flag(bootstrap, "project_binding_present"),
                      flag(bootstrap, "resolved_lock_present")};
  return record;
}

}  // namespace quv::workflow::WorkflowInitialization
