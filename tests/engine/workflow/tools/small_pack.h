// A small workflow pack sealed in memory for the rendering and WorkflowShow tests: three standards (one with a
// Korean title, corrections and known issues, two with corrected versions), an added skill, a schema, a long
// plain-text rule and three seed files under the issue-template folder, of which only "a.md" is a template.
#pragma once

#include <stdexcept>
#include <string>

#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow::test {

inline const std::string kAuthoring =
    "# Authoring\nVersion: 1.1.0\n\n## Scope\nScope text.\n### Who\nEveryone.\n## Rules\nRule one.\n";
inline const std::string kAuthoringOriginal = "# Authoring\nVersion: 1.0.0\n\n## Scope\nOld.\n";

inline std::string longRule() {
  std::string text;
  for (int n = 1; n <= 110; ++n) text += "line " + std::to_string(n) + "\n";
  return text;
}

inline const std::string kReview = "# Review\n## A\n" + std::string(201, 'x') + "\n";

inline const std::string kCatalog = R"([
  {"kind": "standard", "id": "std.authoring", "version": "1.2.0", "path": "standards/authoring.md",
   "title": "이슈 작성 표준", "aliases": ["issue-authoring"], "size": 1536, "corrected": true},
  {"kind": "standard", "id": "std.plain", "path": "standards/plain.md", "size": 1023, "version_corrected": true},
  {"kind": "standard", "id": "std.fixed", "version": "2.0.0", "original_version": "1.9.0", "version_corrected": true,
   "path": "standards/fixed.md", "size": 1024},
  {"kind": "skill", "id": "skill.review", "version": "0.1", "path": "skills/review.md", "title": "Review",
   "size": 10, "added": true},
  {"kind": "schema", "id": "issue.schema", "path": "schemas/issue.json", "size": 20},
  {"kind": "rule", "id": "rule.long", "path": "rules/long.txt", "size": 800},
  {"kind": "seed", "id": "seed.a", "path": ".gitlab/issue_templates/a.md", "size": 12},
  {"kind": "seed", "id": "seed.bare", "path": ".gitlab/issue_templates/.md", "size": 1},
  {"kind": "seed", "id": "seed.nested", "path": ".gitlab/issue_templates/dir/a.md", "size": 1}
])";

inline const std::string kKnownIssues = R"([
  {"kind": "missing_ref", "path": "standards/authoring.md", "line": 5, "ref": "#/scope"},
  {"kind": "stale_version_ref", "path": "standards/authoring.md", "line": 9, "ref": "v0.9", "detail": "old"},
  {"kind": "odd_kind", "path": "standards/authoring.md", "ref": "x"},
  {"kind": "missing_ref", "path": "standards/authoring.md", "line": -1, "ref": "#/gone"},
  {"kind": "version_mismatch", "path": "rules/long.txt", "line": 5, "ref": "2.0"}
])";

inline const std::string kCorrections = R"({"corrections": [
  {"id": "C1", "decision": "rewrite", "reason": "out of date", "target": "standards/authoring.md", "op": "replace"}
]})";

inline const WorkflowPackContent& smallPack() {
  static const WorkflowPackContent content = [] {
    const std::map<std::string, std::string> applied = {
        {"standards/authoring.md", kAuthoring},
        {"standards/plain.md", "# Plain\n"},
        {"standards/fixed.md", "## One\n"},
        {"skills/review.md", kReview},
        {"schemas/issue.json", "{\"type\": \"object\"}\n"},
        {"rules/long.txt", longRule()},
        {".gitlab/issue_templates/a.md", "## Title\n"},
        {".gitlab/issue_templates/.md", "x\n"},
        {".gitlab/issue_templates/dir/a.md", "y\n"},
    };
    PackArchive::Entries entries;
    for (const auto& [path, text] : applied) {
      entries["a/" + path] = text;
      if (path != "skills/review.md") entries["o/" + path] = path == "standards/authoring.md" ? kAuthoringOriginal : text;
    }
    entries["i/catalog.json"] = kCatalog;
    entries["i/known-issues.json"] = kKnownIssues;
    entries["c/corrections.json"] = kCorrections;
    entries["o/distribution-manifest.json"] =
        R"({"distribution": "t3-small", "release_version": "1.0.0", "source_revision": )"
        R"("0123456789abcdef0123456789abcdef01234567", "distribution_digest": ")" +
        WorkflowPackSealer::payloadDigest(entries, "o/") + R"(", "project_binding": {"outputs": []}})";
    WorkflowPackSealer::Keys keys;
    for (std::size_t i = 0; i < keys.key.size(); ++i) keys.key[i] = static_cast<std::uint8_t>(i + 3);
    const auto record = WorkflowPackSealer::seal(entries, {"4.0.0", "t3-small"}, keys);
    if (!record) throw std::runtime_error(record.error());
    auto loaded = WorkflowPackContent::load(*record);
    if (!loaded) throw std::runtime_error(loaded.error().describe());
    return std::move(*loaded);
  }();
  return content;
}

}  // namespace quv::workflow::test
