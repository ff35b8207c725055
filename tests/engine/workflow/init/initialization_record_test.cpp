// The initialization record: its one-line text, the escaping of its strings, the drafted record, the lenient
// reader, and the record rules as one table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workflow/init/initialization_record.h"
#include "engine/workflow/init/initialization_rules.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

using namespace WorkflowInitialization;

// The text is compared as a whole string, so the order of members and the absence of spaces count
// as much as the values. Only the record type and version start filled; other strings are empty,
// flags are false and the consumers are an empty list.
constexpr char kDefaults[] =
    R"({"record_type":"target-project-initialization","version":"1.0.0","mode":"","target":{"repository_identity":"","initial_revision":""},"template":{"template_id":"","revision":"","qualification_state":""},"selection":{"platform":"","execution_variant":"","consumers":[],"runtime":false,"development":false,"tools":false},"authorization":"","rollback_revision":"","copy":{"performed":false,"strategy":"","template_git_metadata_copied":false,"destructive_delete":false,"unexpected_overwrite":false},"bootstrap":{"execution":"","project_binding_present":false,"resolved_lock_present":false},"operational_qualification":"","release":"","deployment":"","state":""})";

// Text that does not decode fails the running test but still returns an empty object, so the
// caller goes on. Valid JSON of another kind, such as [1], also gives an empty object, with no
// failure reported.
JObject parse(std::string_view text) {
  auto value = JSONV::decode(text);
  EXPECT_TRUE(value) << text;
  return value && value->object() ? *value->object() : JObject();
}

// The base the other tests alter one member at a time. It must pass validateRecord as it stands,
// in both modes: a rule broken here would surface in table cases meant to pass or to reach a later
// rule.
Record drafted(std::string mode = std::string(modeCopy)) {
  Record record(std::move(mode), {"group/app", "0123abc"}, {"quv-workflow 1.4.0", "feedbeef", "passed"},
                {"gitlab", "T3", {"codex", "claude"}, true, true, false},
                "human confirmation (--yes of a command the human gave) by GitLab user dev at 2026-01-05T09:30:00Z");
  return record;
}

TEST(InitializationRecord, DefaultsMarshalToTheOneLineText) {
  const Record record;
  EXPECT_EQ(record.marshal(), kDefaults);
  // Building the object and compacting it must give the same text as marshal, so neither path can
  // add, drop or reorder a member alone.
  EXPECT_EQ(Record::compact(JV(record.json())), kDefaults);
}

TEST(InitializationRecord, CompactEscapesValuesButNotKeys) {
  struct Case {
    JV value;
    std::string text;
  };
  JObject keyed;
  keyed.set("<a>&", "<a>&");
  const Case cases[] = {
      {JV("<b>&amp;"), R"("\u003cb\u003e\u0026amp;")"},
      {JV(keyed), R"({"<a>&":"\u003ca\u003e\u0026"})"},
      {JV("\t\n\"\\"), R"("\t\n\"\\")"},
      {JV("\x01"), R"("\u0001")"},
      {JV("a\u2028b"), R"("a\u2028b")"},
      {JV("é/x"), "\"é/x\""},
      {JV(JArray{JV::number("1.50"), JV(nullptr), JV(true), JV(JArray{}), JV(JObject())}), "[1.50,null,true,[],{}]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Record::compact(c.value), c.text);
}

TEST(InitializationRecord, TheConstructorFollowsTheMode) {
  const Record copy = drafted();
  EXPECT_TRUE(copy.copy.performed);
  EXPECT_EQ(copy.copy.strategy, "copy-template-tree");
  EXPECT_EQ(copy.rollbackRevision, "0123abc");
  EXPECT_EQ(copy.bootstrap, (Bootstrap{"not-run", false, false}));
  EXPECT_EQ(copy.operationalQualification, "not-run");
  EXPECT_EQ(copy.release, "not-run");
  EXPECT_EQ(copy.deployment, "not-run");
  EXPECT_EQ(copy.state, "planned");
  // The second mode differs in letter case and is still accepted by the constructor, which gives
  // it the same copy values as the derived mode. Refusing an unknown mode is left to
  // validateRecord. The rollback revision is the target's initial revision whatever the mode.
  for (const std::string mode : {std::string(modeDerived), std::string("Copy-Into-Existing-Target")}) {
    const Record other = drafted(mode);
    EXPECT_FALSE(other.copy.performed) << mode;
    EXPECT_EQ(other.copy.strategy, "already-materialized") << mode;
    EXPECT_EQ(other.rollbackRevision, "0123abc");
  }
  // Two records built separately are equal, so comparison is by value; the change below shows that
  // it reaches into nested members.
  EXPECT_EQ(drafted(), drafted());
  Record changed = drafted();
  changed.copy.destructiveDelete = true;
  EXPECT_NE(changed, drafted());
  // The streamed message is evaluated only when the check fails, so error() is not asked of a
  // passing result.
  EXPECT_TRUE(validateRecord(drafted().json())) << validateRecord(drafted().json()).error().description;
  EXPECT_TRUE(validateRecord(drafted(std::string(modeDerived)).json()));
}

TEST(InitializationRecord, FromReadsBackAndJudgesNothing) {
  Record record = drafted();
  // Bootstrap is still not-run here, so the reader is shown to carry a state other than the
  // drafted one through unchanged, both from the object and from its text.
  record.state = "materialized";
  EXPECT_EQ(Record::from(record.json()), record);
  EXPECT_EQ(Record::from(parse(record.marshal())), record);

  const auto empty = Record::from(JObject());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->recordType, "");
  EXPECT_EQ(empty->version, "");
  // A default record fills in its type and version, but reading an empty object does not. Both
  // must be cleared before the two can be equal.
  Record blank;
  blank.recordType.clear();
  blank.version.clear();
  EXPECT_EQ(*empty, blank);

  // A member of the wrong kind reads as its empty value instead of failing the read: 1 for a flag
  // gives false, 7 for the mode gives an empty string, and "x" for the copy gives a default Copy.
  // In the consumers list, 1 and null are dropped and the strings keep their order.
  const auto mixed = Record::from(
      parse(R"({"selection":{"consumers":["a",1,"b",null],"runtime":1,"tools":true},"copy":"x","mode":7})"));
  EXPECT_EQ(mixed->selection.consumers, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(mixed->selection.runtime);
  EXPECT_TRUE(mixed->selection.tools);
  EXPECT_EQ(mixed->mode, "");
  EXPECT_EQ(mixed->copy, Copy());
}

// A valid record's object with one member replaced (a path "a.b" for a nested one) or, with no value, removed.
struct Change {
  std::string path;
  // JSON text, not a plain string: "1" is a number, and a string needs its own quotes inside. The
  // text "null" stores a JSON null, which differs from having no value, which removes the member.
  std::optional<std::string> json;
};

// The object with `key` set to the value (kept in place when it was there) or, with none, left out.
JObject with(const JObject& object, const std::string& key, const std::optional<JV>& value) {
  JObject out;
  for (const JMember& m : object.members()) {
    // With a matching key and no value neither branch runs, and that is how the member is dropped.
    if (m.key != key) out.set(m.key, m.value);
    else if (value) out.set(m.key, *value);
  }
  if (!object.has(key) && value) out.set(key, *value);
  return out;
}

// Changes apply in order, each to the result of the one before. A dotted path needs its outer
// member to be present and still an object, because that object is dereferenced without a check.
JObject changed(JObject object, const std::vector<Change>& changes) {
  for (const Change& change : changes) {
    std::optional<JV> value;
    // Dereferenced directly, so each text in the table must be valid JSON.
    if (change.json) value = *JSONV::decode(*change.json);
    const std::size_t dot = change.path.find('.');
    if (dot == std::string::npos) {
      object = with(object, change.path, value);
      continue;
    }
    const std::string outer = change.path.substr(0, dot);
    // For "target.initial_revision" the inner object is rebuilt with the new value, then put back
    // under "target" in its old place. Without a value only the inner member goes; the outer one
    // stays.
    object = with(object, outer, JV(with(*object[outer]->object(), change.path.substr(dot + 1), value)));
  }
  return object;
}

TEST(InitializationRules, EveryRuleAndThePrecedence) {
  // Execution, both presence flags and state must agree for a completed record to pass; the cases
  // below break one of them at a time.
  Record complete = drafted();
  complete.bootstrap = {"complete", true, true};
  complete.state = "bootstrap-complete";
  struct Case {
    const char* name;
    JObject record;
    const char* code;  // nullptr: passes
  };
  const JObject copy = drafted().json();
  const JObject derived = drafted(std::string(modeDerived)).json();
  // Where a record breaks two rules, the expected code is that of the earlier one: a wrong type
  // wins over a target that is a string, and destructive delete over the copy semantics. Flags are
  // strict, so a missing one, 0 or null is refused where false is required. Consumers need only be
  // a list, so [1,null] passes.
  const Case cases[] = {
      {"empty object", JObject(), "record_type_invalid"},
      {"version a number", changed(copy, {{"version", "1"}}), "version_invalid"},
      {"version 1.0", changed(copy, {{"version", R"("1.0")"}}), "version_invalid"},
      {"mode in other case", changed(copy, {{"mode", R"("Template-Derived-Project")"}}), "mode_invalid"},
      {"wrong type and target a string", changed(copy, {{"record_type", R"("x")"}, {"target", R"("t")"}}),
       "record_type_invalid"},
      {"target a string", changed(copy, {{"target", R"("t")"}}), "target_object_required"},
      {"template a list", changed(copy, {{"template", "[1]"}}), "template_object_required"},
      {"bootstrap true", changed(copy, {{"bootstrap", "true"}}), "bootstrap_object_required"},
      {"target null", changed(copy, {{"target", "null"}}), "target_identity_invalid"},
      {"target empty", changed(copy, {{"target", "{}"}}), "target_identity_invalid"},
      {"no initial revision", changed(copy, {{"target.initial_revision", R"("")"}}), "target_identity_invalid"},
      {"qualification failed", changed(copy, {{"template.qualification_state", R"("failed")"}}),
       "template_binding_invalid"},
      {"template id empty", changed(copy, {{"template.template_id", "0"}}), "template_binding_invalid"},
      {"platform unknown", changed(copy, {{"selection.platform", R"("bitbucket")"}}), "selection_invalid"},
      {"variant T4", changed(copy, {{"selection.execution_variant", R"("T4")"}}), "selection_invalid"},
      {"consumers missing", changed(copy, {{"selection.consumers", std::nullopt}}), "consumers_invalid"},
      {"consumers a string", changed(copy, {{"selection.consumers", R"("codex")"}}), "consumers_invalid"},
      {"consumers empty", changed(copy, {{"selection.consumers", "[]"}}), nullptr},
      {"consumers of numbers", changed(copy, {{"selection.consumers", "[1,null]"}}), nullptr},
      {"runtime 1", changed(copy, {{"selection.runtime", "1"}}), "selection_boolean_invalid"},
      {"authorization empty", changed(copy, {{"authorization", R"("")"}}), "authorization_or_rollback_missing"},
      {"rollback missing", changed(copy, {{"rollback_revision", std::nullopt}}), "authorization_or_rollback_missing"},
      {"git metadata missing", changed(copy, {{"copy.template_git_metadata_copied", std::nullopt}}),
       "template_git_copy_forbidden"},
      {"git metadata 0", changed(copy, {{"copy.template_git_metadata_copied", "0"}}), "template_git_copy_forbidden"},
      {"destructive delete", changed(copy, {{"copy.destructive_delete", "true"}}), "destructive_delete_forbidden"},
      {"overwrite", changed(copy, {{"copy.unexpected_overwrite", "null"}}), "unexpected_overwrite_forbidden"},
      {"copy mode materialized", changed(copy, {{"copy.strategy", R"("already-materialized")"}}),
       "copy_mode_semantics_invalid"},
      {"copy mode not performed", changed(copy, {{"copy.performed", "false"}}), "copy_mode_semantics_invalid"},
      {"derived mode performed", changed(derived, {{"copy.performed", "true"}}), "derived_mode_semantics_invalid"},
      {"qualification run", changed(copy, {{"operational_qualification", R"("passed")"}}),
       "operational_qualification_conflation"},
      {"released", changed(copy, {{"release", R"("done")"}}), "release_deployment_conflation"},
      {"deployment missing", changed(copy, {{"deployment", std::nullopt}}), "release_deployment_conflation"},
      {"execution sealed", changed(copy, {{"bootstrap.execution", R"("sealed")"}}), "bootstrap_execution_invalid"},
      {"not run but bound", changed(copy, {{"bootstrap.project_binding_present", "true"}}),
       "prebootstrap_binding_forbidden"},
      {"not run, lock flag missing", changed(copy, {{"bootstrap.resolved_lock_present", std::nullopt}}),
       "prebootstrap_binding_forbidden"},
      {"not run, any state", changed(copy, {{"state", R"("materialized")"}}), nullptr},
      {"complete", complete.json(), nullptr},
      {"complete without lock", changed(complete.json(), {{"bootstrap.resolved_lock_present", "false"}}),
       "bootstrap_complete_binding_required"},
      {"complete but materialized", changed(complete.json(), {{"state", R"("materialized")"}}),
       "bootstrap_complete_state_required"},
      {"rules 1 and 12 broken", changed(copy, {{"target", "{}"}, {"release", R"("x")"}}), "target_identity_invalid"},
      {"rules 7 and 10 broken", changed(copy, {{"copy.destructive_delete", "1"}, {"copy.performed", "false"}}),
       "destructive_delete_forbidden"},
  };
  for (const Case& c : cases) {
    const auto outcome = validateRecord(c.record);
    if (c.code == nullptr) {
      EXPECT_TRUE(outcome) << c.name << ": " << outcome.error().description;
    } else {
      // Asserted, because error() below needs a failed outcome; a record that wrongly passes
      // therefore ends the test, while a wrong code lets the remaining cases run.
      ASSERT_FALSE(outcome) << c.name;
      EXPECT_EQ(outcome.error().description, c.code) << c.name;
    }
  }
}

TEST(InitializationRules, WithinAndObj) {
  const std::string_view list[] = {"a", "b"};
  const JV a("a");
  const JV upper("A");
  const JV one = JV::number("1");
  // Matching is exact in letter case and takes strings only; a null pointer, as for an absent
  // member, is simply not in the list.
  EXPECT_TRUE(within(&a, list));
  EXPECT_FALSE(within(&upper, list));
  EXPECT_FALSE(within(&one, list));
  EXPECT_FALSE(within(nullptr, list));
  // A zero, an empty list and a missing member all count as an empty object, while the non-empty
  // string under "c" is an error whose code starts with the key. This is why a null target in the
  // table above fails on its identity and not on its shape.
  const JObject record = parse(R"({"a":{"x":1},"b":0,"c":"s","d":[]})");
  EXPECT_EQ(obj(record, "a")->count(), 1u);
  EXPECT_TRUE(obj(record, "b")->empty());
  EXPECT_TRUE(obj(record, "d")->empty());
  EXPECT_TRUE(obj(record, "missing")->empty());
  EXPECT_EQ(obj(record, "c").error().description, "c_object_required");
}

}  // namespace
}  // namespace quv::workflow
