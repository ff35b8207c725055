// Checks of a workflow pack revision as the program opens it: each gives the faults it finds, every fault
// naming the file (and the catalogue entry or table row) it concerns, so that a broken revision is caught
// before it ships.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/workflow/json/jv.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow::test {

using Faults = std::vector<std::string>;

// Seals the folder under fresh keys and opens the record as the program opens its built-in pack.
std::expected<WorkflowPackContent, std::string> openFolder(const std::filesystem::path& folder);

// The JSON document at a pack path of the corrected files (the manifest and schemas from the originals when
// `original`), or the fault.
std::expected<JV, std::string> packJSON(const WorkflowPackContent& pack, std::string_view path, bool original = false);

// Every row of the path table is there; with `older`, only the rows the older revision needs.
Faults auditRows(const WorkflowPackContent& pack, bool older);
// Catalogue, originals, corrections and known issues agree with the files.
Faults auditIndex(const WorkflowPackContent& pack);
// Every schema file decodes and compiles.
Faults auditSchemas(const WorkflowPackContent& pack);
// Every Markdown document has numbered sections; the reading documents state their version.
Faults auditDocuments(const WorkflowPackContent& pack);
// The project files: where they install, the label policy's placeholder, the managed region, templates.
Faults auditSeeds(const WorkflowPackContent& pack);
// A template per active issue type, holding the fields its authoring rule requires.
Faults auditTemplates(const WorkflowPackContent& pack);
// The distribution manifest agrees with the pin and names what the seal needs.
Faults auditManifest(const WorkflowPackContent& pack);

// Where a project file installs: the label policy's pack path goes to .gitlab/, every other path as it is.
std::string installPath(std::string_view packPath);
// The field headings ("## name") of a template, in order.
std::vector<std::string> templateFields(std::string_view bytes);

}  // namespace quv::workflow::test
