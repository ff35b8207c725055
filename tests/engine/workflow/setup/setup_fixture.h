// What the setup-action tests share: project folders made with init's own writers (a project record of the
// pack in use, a seal, a `.git` folder) and a whole folder read back as text for "nothing changed".
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bootstrap_fixture.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/pack/workflow_record.h"
#include "support/temp_dir.h"

namespace quv::workflow::setup_test {

using bootstrap_test::packInputs;
using bootstrap_test::sourcePack;

// The record init writes for the source pack and "group/demo".
WorkflowRecord record();
void writeRecord(const test::TempDir& dir, const WorkflowRecord& value = record());
// Sealed for `projectID` through the seal writer.
void seal(const test::TempDir& dir, const std::string& projectID = "demo");
// A record, a seal and a `.git` folder.
void sealedRepository(const test::TempDir& dir);

// Every entry below the folder by relative path: a file's bytes, "<dir>" or "<link> " + its target.
std::map<std::string, std::string> tree(const std::filesystem::path& dir);

// "validator status code,code…" per result, for comparing result lists in one line.
std::vector<std::string> summary(const std::vector<WorkflowCheckResult>& results);

}  // namespace quv::workflow::setup_test
