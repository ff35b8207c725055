/*
 * Opens a pack folder and measures its content against its own catalogue, the path table and its
 * manifest. Callers get the content from openFolder, then hand it to the audits, which only read
 * it and share no state, so they can run in any order. An audit gathers its faults and goes on,
 * returning early only where the later checks would have nothing to read. The audits lean on one
 * another: a listed file that is absent is reported by auditIndex, and several others pass over it
 * quietly.
 */
#include "pack_audit.h"

#include <algorithm>
#include <set>

#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"
#include "engine/workflow/pack/workflow_text.h"
#include "pack_paths.h"

namespace quv::workflow::test {

namespace {

// Two checks use this list: auditEntry faults an entry of a kind outside it, and auditDocuments
// wants a versioned Markdown document of every kind in it. A kind added here therefore also needs
// such a document in the pack.
constexpr std::string_view kKinds[] = {"standard", "skill",    "profile",      "registry", "schema",
                                       "rule",     "template", "label-policy", "seed"};
constexpr std::string_view kLabelPolicy = "quv/label-projection-project-policy.json";
// Matched byte for byte, with the two-space indent, the trailing comma and the line feed. A policy
// file that is merely reindented counts as having no placeholder.
constexpr std::string_view kPlaceholder = "  \"project_id\": \"<project-id>\",\n";
constexpr std::string_view kIssueTemplates = ".gitlab/issue_templates/";
constexpr std::string_view kMergeRequestTemplates = ".gitlab/merge_request_templates/";

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string entryName(const WorkflowEntry& entry) { return "i/catalog.json: entry " + inQuotes(entry.id); }

// These two kinds mark the entries auditSeeds treats as installed into a project; it ignores
// entries of other kinds.
bool isProjectFile(const WorkflowEntry& entry) { return entry.kind == "seed" || entry.kind == "label-policy"; }

bool isTemplateFile(std::string_view path) {
  return path.starts_with(kIssueTemplates) || path.starts_with(kMergeRequestTemplates);
}

// Counts matches that do not overlap, since the search resumes behind the whole match: "aa" occurs
// twice in "aaaa", not three times. The part must not be empty, because the search would then
// never advance.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// Null stands both for an absent key and for a value that is not a string, so callers report the
// two as one fault.
const std::string* member(const JObject& object, std::string_view key) {
  const JV* value = object[key];
  return value == nullptr ? nullptr : value->string();
}

// Checks one catalogue entry against its corrected file, its original and its corrections. An
// unknown kind does not end the audit, but a missing corrected file does, since the size, the
// comparison with the original and the header all read its bytes.
void auditEntry(const WorkflowPackContent& pack, const WorkflowEntry& entry, Faults& faults) {
  const std::string name = entryName(entry);
  if (std::find(std::begin(kKinds), std::end(kKinds), entry.kind) == std::end(kKinds)) {
    faults.push_back(name + ": kind " + inQuotes(entry.kind) + " is none the pack tools know");
  }
  // The flag picks the copy: false reads the corrected file, named a/ in the faults, and true the
  // original, named o/.
  const std::string* applied = pack.data(entry.path, false);
  if (applied == nullptr) {
    faults.push_back("a/" + entry.path + ": missing, listed by " + name);
    return;
  }
  // The byte count is cast to a signed type so that a negative size in the catalogue shows up as a
  // mismatch instead of wrapping to a huge number.
  if (entry.size != static_cast<std::int64_t>(applied->size())) {
    faults.push_back(name + ": size " + std::to_string(entry.size) + ", but a/" + entry.path + " has " +
                     std::to_string(applied->size()) + " bytes");
  }
  const auto original = pack.originals().find(entry.path);
  const bool hasOriginal = original != pack.originals().end();
  // An added file must have no original, and any other file must have one. Only with both copies
  // at hand are they compared, and the corrected flag must then be the opposite of their equality:
  // flagged with equal bytes is true == true, unflagged with different bytes is false == false,
  // and both are faults. An unset flag counts as false.
  if (entry.added.value_or(false)) {
    if (hasOriginal) faults.push_back(name + ": added, but o/" + entry.path + " exists");
  } else if (!hasOriginal) {
    faults.push_back("o/" + entry.path + ": missing, the original of " + name);
  } else if (entry.corrected.value_or(false) == (original->second == *applied)) {
    faults.push_back(name + (entry.corrected.value_or(false) ? ": corrected, but a/ and o/ are the same"
                                                             : ": not marked corrected, but a/ and o/ differ"));
  }
  // A corrected file needs at least one recorded correction, whatever its operation. An added file
  // needs one whose operation is "add", so an added file with only other operations recorded is
  // still a fault.
  if (entry.corrected.value_or(false) || entry.added.value_or(false)) {
    const auto corrections = pack.corrections(entry.path);
    const bool added = std::any_of(corrections.begin(), corrections.end(), [](const auto& c) { return c.op == "add"; });
    if (corrections.empty() || (entry.added.value_or(false) && !added)) {
      faults.push_back("c/corrections.json: no correction of " + entry.path + " (" + name + ")");
    }
  }
  if (entry.versionCorrected.value_or(false) && !entry.originalVersion) {
    faults.push_back(name + ": version corrected without the original version");
  }
  // Compared only when both sides state a version. A document without a Version field passes here,
  // and auditDocuments reports it unless it is a GitLab template.
  if (WorkflowText::isMarkdown(entry.path) && entry.version) {
    const auto fields = WorkflowText::headerFields(*applied);
    const auto version = fields.find("Version");
    if (version != fields.end() && version->second != *entry.version) {
      faults.push_back(name + ": version " + *entry.version + ", but a/" + entry.path + " says " + version->second);
    }
  }
}

// A known issue must still be found where it was recorded, so an edit that removes or moves the
// reference makes the record stale and shows up here. Without a line number the reference may
// stand anywhere in the file; with one it must be on exactly that line.
void auditKnownIssue(const WorkflowPackContent& pack, const WorkflowKnownIssue& issue, Faults& faults) {
  const std::string name = "i/known-issues.json: " + issue.kind + " " + inQuotes(issue.ref) + " of " + issue.path;
  const std::string* text = pack.data(issue.path, false);
  if (text == nullptr) {
    faults.push_back(name + ": a/" + issue.path + " is missing");
    return;
  }
  if (!issue.line) {
    if (text->find(issue.ref) == std::string::npos) faults.push_back(name + ": the file does not hold the reference");
    return;
  }
  const auto lines = WorkflowText::splitLines(*text);
  if (*issue.line < 1 || *issue.line > static_cast<std::int64_t>(lines.size())) {
    faults.push_back(name + ": line " + std::to_string(*issue.line) + " is outside the file's " +
                     std::to_string(lines.size()) + " lines");
  } else if (lines[*issue.line - 1].find(issue.ref) == std::string::npos) {
    faults.push_back(name + ": line " + std::to_string(*issue.line) + " does not hold the reference");
  }
}

}  // namespace

// Sealing and opening can fail separately, and the message says which step refused the folder. The
// result is an error and not a fault list because without content there is nothing to audit.
std::expected<WorkflowPackContent, std::string> openFolder(const std::filesystem::path& folder) {
  auto record = WorkflowPackSealer::sealFolder(folder, WorkflowPackSealer::Keys::random());
  if (!record) return std::unexpected("the sealer refused " + folder.string() + ": " + record.error());
  auto content = WorkflowPackContent::load(*record);
  if (!content) return std::unexpected(folder.string() + " does not open: " + content.error().describe());
  // The loader's result carries another error type than this function's, so the content is moved
  // out and wrapped again.
  return std::move(*content);
}

// A missing file and one that does not decode both come back as an error that starts with the
// prefixed path, ready to be used as a fault. Success says only that the bytes are JSON: callers
// must still check that the value is an object.
std::expected<JV, std::string> packJSON(const WorkflowPackContent& pack, std::string_view path, bool original) {
  const std::string* bytes = pack.data(path, original);
  const std::string where = (original ? "o/" : "a/") + std::string(path);
  if (bytes == nullptr) return std::unexpected(where + ": missing");
  auto value = JSONV::decode(*bytes);
  if (!value) return std::unexpected(where + ": " + value.error().description);
  return std::move(*value);
}

// The mapped path is what has to be unique: an entry already stored under the policy's .gitlab/
// path would collide with the policy, and auditSeeds sees that only because it compares install
// paths and not pack paths.
std::string installPath(std::string_view packPath) {
  return packPath == kLabelPolicy ? ".gitlab/label-projection-project-policy.json" : std::string(packPath);
}

// Only lines that begin with two hashes and a space count: "### name" has a third hash where the
// space must be, and "##name" has no space. Repeated and empty headings are kept, because
// auditTemplates looks for them.
std::vector<std::string> templateFields(std::string_view bytes) {
  std::vector<std::string> fields;
  for (const auto& line : WorkflowText::splitLines(bytes)) {
    if (line.starts_with("## ")) fields.push_back(WorkflowText::heading(line).text);
  }
  return fields;
}

Faults auditRows(const WorkflowPackContent& pack, bool older) {
  Faults faults;
  for (const auto& row : packRows()) {
    // With the older flag set, the rows not marked as older are left out, so the earlier revision
    // is not blamed for lacking what only the newer one has to hold.
    if (older && !row.older) continue;
    const std::string name(row.name);
    // File rows ask for one exact path in one of the two copies, so a file present only as
    // corrected does not satisfy an original row. Kind rows name no file and are met by a single
    // entry of that kind.
    switch (row.from) {
      case PackRow::From::applied:
        if (pack.data(name, false) == nullptr) faults.push_back("a/" + name + ": missing, " + row.describe());
        break;
      case PackRow::From::original:
        if (pack.data(name, true) == nullptr) faults.push_back("o/" + name + ": missing, " + row.describe());
        break;
      case PackRow::From::kind:
        if (std::none_of(pack.entries().begin(), pack.entries().end(), [&](const auto& e) { return e.kind == name; })) {
          faults.push_back("i/catalog.json: no entry of " + row.describe());
        }
        break;
    }
  }
  return faults;
}

// Works in both directions: from the entries to the files, then from the files and corrections
// back to the entries. The entries must come first, because they fill the set of paths the later
// loops look into.
Faults auditIndex(const WorkflowPackContent& pack) {
  Faults faults;
  std::set<std::string> ids, paths;
  for (const auto& entry : pack.entries()) {
    // The insertion reports whether the id was new, so the first holder of an id passes and each
    // later one is faulted.
    if (!ids.insert(entry.id).second) faults.push_back(entryName(entry) + ": the id is listed twice");
    paths.insert(entry.path);
    auditEntry(pack, entry, faults);
  }
  // The reverse check catches a file that was put into the folder without a catalogue entry, which
  // the loop over the entries cannot see.
  for (const auto& [path, bytes] : pack.applied()) {
    if (!paths.contains(path)) faults.push_back("a/" + path + ": not in i/catalog.json");
  }
  for (const auto& [path, bytes] : pack.originals()) {
    if (!paths.contains(path)) faults.push_back("o/" + path + ": not in i/catalog.json");
  }
  std::set<std::string> corrections;
  for (const auto& correction : pack.corrections()) {
    const std::string name = "c/corrections.json: " + correction.id;
    if (!corrections.insert(correction.id).second) faults.push_back(name + ": the id is listed twice");
    if (!paths.contains(correction.target)) faults.push_back(name + ": target " + correction.target + " is not listed");
  }
  for (const auto& issue : pack.knownIssues()) auditKnownIssue(pack, issue, faults);
  // Looks up every entry by its own id among the entries of its kind and requires the very same
  // entry back. A lookup that succeeds but lands on another entry is a fault too; when the lookup
  // fails, its reason is added to the message.
  for (const auto& entry : pack.entries()) {
    std::vector<WorkflowEntry> kind;
    std::copy_if(pack.entries().begin(), pack.entries().end(), std::back_inserter(kind),
                 [&](const WorkflowEntry& e) { return e.kind == entry.kind; });
    const auto found = pack.find(entry.id, &kind);
    if (!found || *found != entry) {
      faults.push_back(entryName(entry) + ": its id does not find it among its kind" +
                       (found ? std::string() : ": " + found.error().description()));
    }
  }
  return faults;
}

Faults auditSchemas(const WorkflowPackContent& pack) {
  Faults faults;
  // Both copies are examined, so a schema broken in the original as well as in the corrected file
  // gives two faults, told apart by their prefix.
  for (const auto* files : {&pack.applied(), &pack.originals()}) {
    for (const auto& [path, bytes] : *files) {
      if (!path.ends_with(".schema.json")) continue;
      const std::string where = (files == &pack.applied() ? "a/" : "o/") + path;
      auto value = JSONV::decode(bytes);
      if (!value) {
        // A file that does not decode gets this fault alone, since there is no value to compile a
        // schema from.
        faults.push_back(where + ": " + value.error().description);
      } else if (auto schema = JSchema::make(*value); !schema) {
        faults.push_back(where + ": " + schema.error().describe());
      }
    }
  }
  return faults;
}

// Goes over the files first and the kinds second. The second part does not follow from the first:
// every document may be sound while a kind has no Markdown entry at all.
Faults auditDocuments(const WorkflowPackContent& pack) {
  Faults faults;
  for (const auto& [path, bytes] : pack.applied()) {
    if (!WorkflowText::isMarkdown(path)) continue;
    if (WorkflowText::countSections(WorkflowText::sections(bytes)).h2 == 0) {
      faults.push_back("a/" + path + ": no numbered sections");
    }
    // Issue and merge-request templates are exempt from the Version field, though they still need
    // numbered sections.
    if (!isTemplateFile(path) && !WorkflowText::headerFields(bytes).contains("Version")) {
      faults.push_back("a/" + path + ": no Version field under its title");
    }
  }
  for (std::string_view kind : kKinds) {
    // One document is enough for a kind. An entry whose file is absent simply does not count,
    // hence the null test before the header is read.
    const bool read = std::any_of(pack.entries().begin(), pack.entries().end(), [&](const WorkflowEntry& e) {
      const std::string* bytes = pack.data(e.path, false);
      return e.kind == kind && WorkflowText::isMarkdown(e.path) && bytes != nullptr &&
             WorkflowText::headerFields(*bytes).contains("Version");
    });
    if (!read) faults.push_back("i/catalog.json: no Markdown document of kind " + inQuotes(kind) + " with a Version");
  }
  return faults;
}

// Takes the entries of the two project kinds, follows them to their install paths and then looks
// at the set as a whole. The checks on the managed region at the end read AGENTS.md directly and
// do not depend on its kind.
Faults auditSeeds(const WorkflowPackContent& pack) {
  Faults faults;
  std::set<std::string> installed;
  std::size_t policies = 0, mergeRequestTemplates = 0;
  for (const auto& entry : pack.entries()) {
    if (!isProjectFile(entry)) continue;
    const std::string path = installPath(entry.path);
    const std::string name = entryName(entry) + " installs at " + path;
    if (!installed.insert(path).second) faults.push_back(name + ", as another project file does");
    // Directories appear both bare and with a slash, so that "product" and "product/a.md" are
    // caught while "products.md" is not.
    const bool forbidden = path == ".agent-workflow/project.yaml" || path == ".agent-workflow/lock.yaml" ||
                           path == ".gitignore" || path.starts_with(".quv/") || path == "product" ||
                           path.starts_with("product/") || path == "dist" || path.starts_with("dist/") ||
                           path.starts_with(".agent-workflow/development/") || path == "AGENTS-T1.md" ||
                           path == "AGENTS-T2.md" || path == "AGENTS-T3.md" ||
                           // the ci action's own files, built into the program
                           path == ".gitlab-ci.yml" || path == ".gitlab/ci/workflow.yml";
    if (forbidden) faults.push_back(name + ", a path init must never write");
    // The policy is recognised by its pack path and not by its kind, so that a policy filed under
    // the seed kind is still counted and gets the fault about its kind.
    if (entry.path == kLabelPolicy) {
      ++policies;
      if (entry.kind != "label-policy") faults.push_back(name + ": the label policy is not of kind label-policy");
      const std::string* bytes = pack.data(entry.path, false);
      // Exactly one placeholder is required because the filling below replaces a single match: a
      // second would stay unfilled, and with none the replace would be given a position outside
      // the text and throw.
      if (bytes != nullptr && occurrences(*bytes, kPlaceholder) != 1) {
        faults.push_back("a/" + entry.path + ": the project_id placeholder line occurs " +
                         std::to_string(occurrences(*bytes, kPlaceholder)) + " times");
      } else if (bytes != nullptr) {
        // Fills a copy with a sample id and decodes it, so that the policy is judged in the form
        // it has with a real project id in place.
        std::string filled = *bytes;
        filled.replace(filled.find(kPlaceholder), kPlaceholder.size(), "  \"project_id\": \"demo\",\n");
        auto value = JSONV::decode(filled);
        if (!value || value->object() == nullptr)
          faults.push_back("a/" + entry.path + ": not a JSON object once filled");
      }
    }
    if (path.starts_with(kMergeRequestTemplates) && path.ends_with(".md")) ++mergeRequestTemplates;
  }
  // Both none and more than one are faults; with two entries for the policy the message gives the
  // count 2.
  if (policies != 1)
    faults.push_back("i/catalog.json: " + std::to_string(policies) + " entries of " + std::string(kLabelPolicy));
  if (mergeRequestTemplates == 0) faults.push_back("i/catalog.json: no merge-request template among the project files");
  // Looked up among the install paths of project files, so a document that is in the pack under
  // another kind, such as "standard", is still reported.
  for (std::string_view required : {"AGENTS.md", "PROJECT-INITIALIZATION.md", "BOOTSTRAP.md"}) {
    if (!installed.contains(std::string(required))) {
      faults.push_back("i/catalog.json: " + std::string(required) + " is not a project file");
    }
  }
  if (const std::string* agents = pack.data("AGENTS.md", false); agents != nullptr) {
    // The region reads back as its text only when the text ends its last line.
    if (!agents->ends_with("\n")) faults.push_back("a/AGENTS.md: the region text does not end with a line feed");
    for (const auto& line : WorkflowText::splitLines(*agents)) {
      // The marker is searched for anywhere in the line, and the prefix ends at the colon, so
      // whatever follows it is caught too.
      if (line.find("<!-- quv-workflow:") != std::string::npos) {
        faults.push_back("a/AGENTS.md: a region marker line inside the region text: " + line);
      }
    }
    const auto sections = WorkflowText::sections(*agents);
    // Number and title must match in the same section: a gate moved to 3.2, or a 3.1 about
    // something else, is a fault.
    const bool gate = std::any_of(sections.begin(), sections.end(), [](const WorkflowSection& s) {
      return s.number == "3.1" && s.title.find("Bootstrap Gate") != std::string::npos;
    });
    if (!gate) faults.push_back("a/AGENTS.md: no section 3.1 on the Bootstrap Gate");
  }
  return faults;
}

// Joins three sources: the taxonomy gives the active issue types, the type id gives the template's
// file name, and the authoring rules give the fields that template must have as headings.
Faults auditTemplates(const WorkflowPackContent& pack) {
  Faults faults;
  // The taxonomy goes through the JSON decoder despite its .yaml name, so it must be written as
  // JSON.
  const auto taxonomy = packJSON(pack, ".agent-workflow/registry/taxonomy.yaml");
  const auto rules = packJSON(pack, ".agent-workflow/rules/issue-authoring-rules.json");
  if (!taxonomy || !rules) {
    // If neither document can be read, only the taxonomy's error is reported; the rules' error
    // appears once the taxonomy reads.
    faults.push_back(taxonomy ? rules.error() : taxonomy.error());
    return faults;
  }
  const JV* types = taxonomy->object() ? (*taxonomy->object())["issue_types"] : nullptr;
  const JV* required = rules->object() ? (*rules->object())["issue_required"] : nullptr;
  // Getting past this test also proves that both documents are objects, which the code below
  // relies on when it dereferences the rules without asking again.
  if (types == nullptr || types->array() == nullptr || required == nullptr || required->array() == nullptr) {
    faults.push_back("a/.agent-workflow/registry/taxonomy.yaml: no issue types, or the rules no issue_required");
    return faults;
  }
  for (const auto& [path, bytes] : pack.applied()) {
    if (!path.starts_with(kIssueTemplates) || !path.ends_with(".md")) continue;
    const auto fields = templateFields(bytes);
    // The set drops repeats, so a size below that of the list means a heading occurs twice:
    // headings a, b, a give 2 against 3. This covers every issue template, including those no
    // active type names.
    if (fields.empty() || std::set<std::string>(fields.begin(), fields.end()).size() != fields.size() ||
        std::count(fields.begin(), fields.end(), "") > 0) {
      faults.push_back("a/" + path + ": no field heading, or an empty or repeated one");
    }
  }
  // The list is closed: a new top-level member in the rules file is a fault until its name is
  // added here.
  const std::set<std::string> members = {
      "format", "description", "source", "issue_required", "forbidden_patterns", "cross_field_duplicates", "research"};
  for (const auto& key : rules->object()->keys()) {
    if (!members.contains(key)) {
      faults.push_back("a/.agent-workflow/rules/issue-authoring-rules.json: unknown member " + inQuotes(key));
    }
  }
  const std::string* format = member(*rules->object(), "format");
  if (format == nullptr || *format != "quv-issue-authoring-rules/1") {
    faults.push_back("a/.agent-workflow/rules/issue-authoring-rules.json: not of format quv-issue-authoring-rules/1");
  }
  for (const JV& type : *types->array()) {
    const JObject* object = type.object();
    const std::string* status = object ? member(*object, "status") : nullptr;
    // A type without a status is passed over like an inactive one and needs no template.
    if (status == nullptr || *status != "active") continue;
    // An active type without an id gets the empty string, which leads to the path
    // .gitlab/issue_templates/.md and so ends up reported as a missing template with an empty type
    // name.
    const std::string id = member(*object, "id") ? *member(*object, "id") : "";
    const std::string path = std::string(kIssueTemplates) + id + ".md";
    const std::string* bytes = pack.data(path, false);
    if (bytes == nullptr) {
      faults.push_back("a/" + path + ": missing, the template of the active type " + inQuotes(id));
      continue;
    }
    const auto fields = templateFields(*bytes);
    const JV* rule = nullptr;
    // The loop runs to the end, so when several rules name the same type the last one decides.
    for (const JV& candidate : *required->array()) {
      if (candidate.object() && member(*candidate.object(), "type") && *member(*candidate.object(), "type") == id) {
        rule = &candidate;
      }
    }
    const JV* needed = rule ? (*rule->object())["fields"] : nullptr;
    if (needed == nullptr || needed->array() == nullptr) {
      faults.push_back("a/.agent-workflow/rules/issue-authoring-rules.json: no required fields of " + inQuotes(id));
      continue;
    }
    for (const JV& field : *needed->array()) {
      // Heading and required field must be equal to the letter, case included.
      if (field.string() && std::find(fields.begin(), fields.end(), *field.string()) == fields.end()) {
        faults.push_back("a/" + path + ": no heading for the required field " + inQuotes(*field.string()));
      }
    }
  }
  return faults;
}

// Reads the original manifest, not a corrected one, and holds it against the pin and the pack's
// version. The identity checks are independent of one another, whereas all that follows
// project_binding needs that object and is skipped without it.
Faults auditManifest(const WorkflowPackContent& pack) {
  Faults faults;
  const auto manifest = packJSON(pack, WorkflowPackContent::manifestPath, true);
  if (!manifest || manifest->object() == nullptr) {
    faults.push_back(manifest ? "o/distribution-manifest.json: not an object" : manifest.error());
    return faults;
  }
  const JObject& top = *manifest->object();
  const auto expect = [&](std::string_view key, const std::string& want) {
    const std::string* value = member(top, key);
    if (value == nullptr || *value != want) {
      faults.push_back("o/distribution-manifest.json: " + std::string(key) + " is not " + inQuotes(want));
    }
  };
  expect("distribution_digest", pack.pin().distributionDigest);
  expect("release_version", pack.pin().releaseVersion);
  expect("source_revision", pack.pin().sourceRevision);
  // The pack's version is the release version, optionally followed by a suffix from "+quv." on.
  // For "1.0.0+quv.2" the search gives 5 and the comparison uses "1.0.0"; without the suffix the
  // search finds nothing and the whole version is compared. With the pin checked above, manifest,
  // pin and pack version must all agree.
  expect("release_version", pack.version().substr(0, pack.version().find("+quv.")));
  const JV* consumers = top["enabled_consumer_surfaces"];
  // An empty list is as much a fault as a missing one or a value of another type.
  if (consumers == nullptr || consumers->array() == nullptr || consumers->array()->empty()) {
    faults.push_back("o/distribution-manifest.json: no enabled consumer surfaces");
  }
  const JV* binding = top["project_binding"];
  if (binding == nullptr || binding->object() == nullptr) {
    faults.push_back("o/distribution-manifest.json: no project_binding");
    return faults;
  }
  const JObject& project = *binding->object();
  if (!member(project, "bootstrap_entry") || *member(project, "bootstrap_entry") != "BOOTSTRAP.md") {
    faults.push_back("o/distribution-manifest.json: bootstrap_entry is not BOOTSTRAP.md");
  }
  const JV* outputs = project["outputs"];
  const bool bootstrap = outputs && outputs->array() &&
                         std::any_of(outputs->array()->begin(), outputs->array()->end(), [](const JV& output) {
                           return output.object() && member(*output.object(), "target") &&
                                  *member(*output.object(), "target") == "BOOTSTRAP.md";
                         });
  if (!bootstrap) faults.push_back("o/distribution-manifest.json: BOOTSTRAP.md is not one of the outputs");
  // The manifest names the schema files itself, so their paths are followed among the originals
  // and not fixed here.
  for (std::string_view key : {"dc6_schema", "dc7_schema"}) {
    const std::string* path = member(project, key);
    if (path == nullptr) {
      faults.push_back("o/distribution-manifest.json: no " + std::string(key));
      continue;
    }
    const auto schema = packJSON(pack, *path, true);
    // A schema file that is missing, does not decode or is no object ends as null here, and all of
    // these give the same fault as a schema of another type.
    const JObject* object = schema ? schema->object() : nullptr;
    const std::string* type = object ? member(*object, "type") : nullptr;
    if (type == nullptr || *type != "object") {
      faults.push_back("o/" + *path + ": the " + std::string(key) + " is not an object schema");
    }
  }
  return faults;
}

}  // namespace quv::workflow::test
