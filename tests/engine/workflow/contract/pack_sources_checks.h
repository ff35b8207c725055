// What every pack the program carries must give through its check sources: the four rule files at their
// paths, nothing for paths it lacks or spells otherwise, and a taxonomy whose registries validate.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/workflow/contract/issue_check_load.h"
#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/contract/workflow_taxonomy.h"

namespace quv::workflow::testing {

inline void expectPackSources(const IssueCheckSources& sources) {
  EXPECT_EQ(sources.schemas, IssueCheckSources::packSchemas());
  EXPECT_EQ(sources.taxonomy, ".agent-workflow/registry/taxonomy.yaml");
  EXPECT_EQ(sources.authoringRules, ".agent-workflow/rules/issue-authoring-rules.json");
  const std::string paths[] = {sources.taxonomy, sources.authoringRules, sources.schemas.at("1.2.0"),
                               sources.schemas.at("1.3.0")};
  for (const std::string& path : paths) {
    const auto bytes = sources.read(path);
    ASSERT_TRUE(bytes) << path;
    EXPECT_FALSE(bytes->empty()) << path;
    // Each of them is JSON text with an object at the top.
    const auto loaded = IssueCheck::loadObject(sources, path);
    EXPECT_TRUE(loaded) << loaded.error().message;
    // Paths are looked up exactly as given.
    for (const std::string& other : {"./" + path, "/" + path, path + " ", " " + path, path + "/", "a/" + path}) {
      EXPECT_FALSE(sources.read(other)) << other;
    }
  }
  for (std::string_view absent : {"", ".agent-workflow/registry/none.yaml", "distribution-manifest.json",
                                  "i/catalog.json", "c/corrections.json"}) {
    EXPECT_FALSE(sources.read(absent)) << absent;
  }

  const auto document = IssueCheck::loadObject(sources, sources.taxonomy);
  ASSERT_TRUE(document) << document.error().message;
  const WorkflowTaxonomy taxonomy{*document};
  const auto [types, typesError] = taxonomy.activeIssueTypes();
  EXPECT_EQ(typesError, "");
  EXPECT_FALSE(types.types.empty());
  for (std::string_view key : {"components", "quality_attributes"}) {
    const auto [ids, error] = taxonomy.ids(key);
    EXPECT_EQ(error, "") << key;
    EXPECT_NE(taxonomy.list(key), nullptr) << key;
  }
  EXPECT_FALSE(taxonomy.ids("components").first.empty());
}

}  // namespace quv::workflow::testing
