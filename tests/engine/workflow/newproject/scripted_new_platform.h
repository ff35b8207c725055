// The new-project tests' GitLab platform: answers a test sets, every call recorded by its operation name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/newproject/workflow_new_platform.h"

namespace quv::workflow::workflow_new {

// A platform whose answers a test sets and whose calls it records.
struct ScriptedPlatform : WorkflowNewPlatform {
  mutable std::vector<std::string> calls;
  workflow_new_core::Me me{.username = "kim", .namespaceID = 9, .canCreateProject = true, .canCreateGroup = true};
  std::vector<workflow_new_core::Group> groupList{{5, "team", true, true}};
  std::map<std::string, gitlab::Failure> failing;  // by operation name
  bool projectTaken = false;
  std::int64_t madeID = 0;  // what a failed project answer said of the project
  std::string madePath;
  bool variablePresent = false;

  template <typename T>
  Result<T> or_(const std::string& op, T value) const {
    calls.push_back(op);
    if (failing.contains(op)) return std::unexpected(failing.at(op));
    return value;
  }
  Result<workflow_new_core::Me> user() const override { return or_("user", me); }
  Result<std::vector<workflow_new_core::Group>> groups() const override { return or_("groups", groupList); }
  Result<bool> exists(std::string_view kind, const std::string& path) const override {
    return or_("exists " + std::string(kind) + " " + path, kind == "projects" && projectTaken);
  }
  Result<workflow_new_gitlab::CreatedGroup> newGroup(const std::string& name, const std::string&,
                                                     std::int64_t parent) const override {
    return or_("newGroup " + name + " " + std::to_string(parent), workflow_new_gitlab::CreatedGroup{21, "team/" + name});
  }
  ProjectResult newProject(const std::string& name, const std::string&, std::int64_t ns) const override {
    auto made = or_("newProject " + name + " " + std::to_string(ns),
                    workflow_new_gitlab::CreatedProject{33, "team/" + name, "https://h/team/app.git", ""});
    if (!made) return std::unexpected(workflow_new_gitlab::ProjectFailure{made.error(), madeID, madePath});
    return *made;
  }
  Result<void> protect(std::int64_t, const std::string& branch) const override {
    calls.push_back("protect " + branch);
    if (failing.contains("protect " + branch)) return std::unexpected(failing.at("protect " + branch));
    return {};
  }
  Result<bool> hasVariable(std::int64_t, const std::string&) const override { return or_("hasVariable", variablePresent); }
  Result<void> addVariable(std::int64_t, const std::string&, const std::string& value) const override {
    calls.push_back("addVariable " + value);
    if (failing.contains("addVariable")) return std::unexpected(failing.at("addVariable"));
    return {};
  }
};

}  // namespace quv::workflow::workflow_new
