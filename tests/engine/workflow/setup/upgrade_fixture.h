// What the upgrade tests share: the pack revisions kept in the test data, sealed in memory once each, and a
// real git repository installed from the older revision 1.0.0+quv.1 of the pack (its files, a record of their
// digests and a seal, committed).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/workflow/pack/workflow_pack_content.h"
#include "support/temp_dir.h"

namespace quv::workflow::setup_test {

// The pack folder `name` of the test data (such as "1.0.0+quv.1"), sealed.
const WorkflowPackContent& revision(const std::string& name);
// git's standard output; a failed run throws.
std::string git(const std::filesystem::path& dir, const std::vector<std::string>& args);
// The project files of 1.0.0+quv.1 as init writes them (AGENTS.md holding its region under a heading of the
// project's own) and the record of their digests.
void install(const quv::test::TempDir& dir);
// A git repository on "main" with the 1.0.0+quv.1 install and a seal for "demo", committed.
void installedRepository(const quv::test::TempDir& dir);

}  // namespace quv::workflow::setup_test
