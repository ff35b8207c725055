// The rebootstrap preview's field changes, the display of values, and the recorded lock digest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bootstrap_fixture.h"
#include "engine/workflow/init/bootstrap_changes.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

using namespace WorkflowBootstrap;
using bootstrap_test::exampleSeal;

}  // namespace

namespace WorkflowBootstrap {
void PrintTo(const Change& change, std::ostream* out) {
  *out << "{" << change.field << ", " << change.before << ", " << change.after << "}";
}
}  // namespace WorkflowBootstrap

namespace {

std::vector<std::string> fields(const std::vector<Change>& changes) {
  std::vector<std::string> out;
  for (const Change& change : changes) out.push_back(change.field);
  return out;
}

std::string edited(std::string_view bytes, std::string_view key, JV value, bool inFirstSource = false) {
  JObject document = *JSONV::decode(bytes).value().object();
  if (inFirstSource) {
    JObject source = *(*document["sources"]->array())[0].object();
    source.set(std::string(key), std::move(value));
    document.set("sources", JArray{JV(std::move(source))});
  } else {
    document.set(std::string(key), std::move(value));
  }
  return JSONIndent::pretty(document);
}

TEST(BootstrapChanges, FieldsThatShowDifferently) {
  const Seal seal = exampleSeal();
  const std::vector<Change> fresh = diff(std::nullopt, std::nullopt, seal);
  EXPECT_EQ(fields(fresh), (std::vector<std::string>{
                               "project.yaml project_id", "project.yaml sources/0/selector/value",
                               "project.yaml consumers", "lock.yaml project_id", "lock.yaml binding_digest",
                               "lock.yaml sources/0/release_version", "lock.yaml sources/0/source_revision",
                               "lock.yaml sources/0/manifest_digest", "lock.yaml lock_digest"}));
  for (const Change& change : fresh) EXPECT_EQ(change.before, "(없음)") << change.field;
  EXPECT_EQ(fresh[0].after, "demo");
  EXPECT_EQ(fresh[2].after, "[cli]");
  EXPECT_EQ(fresh[5].after, "1.0.0");

  EXPECT_TRUE(diff(seal.binding, seal.lock, seal).empty());

  const std::vector<Change> unread = diff("not json", seal.lock, seal);
  EXPECT_EQ(unread, (std::vector<Change>{{"project.yaml project_id", "(읽지 못함)", "demo"},
                                         {"project.yaml sources/0/selector/value", "(읽지 못함)", "sha256:" + std::string(64, '0')},
                                         {"project.yaml consumers", "(읽지 못함)", "[cli]"}}));
  EXPECT_EQ(fields(diff("[1]", seal.lock, seal)).size(), 3u);

  struct Case {
    std::string name;
    std::string binding;
    std::string lock;
    std::vector<Change> want;
  };
  const std::vector<Case> cases = {
      // The filter knows the seal's forms, not which field holds which: "1.2" has the identifier form.
      {"a release of the identifier form", seal.binding, edited(seal.lock, "release_version", "1.2", true),
       {{"lock.yaml sources/0/release_version", "1.2", "1.0.0"}}},
      {"a release outside every form", seal.binding, edited(seal.lock, "release_version", "1.2 beta", true),
       {{"lock.yaml sources/0/release_version", "(형식 밖 값)", "1.0.0"}}},
      {"a consumer outside its form", edited(seal.binding, "consumers", JArray{JV("Web")}), seal.lock,
       {{"project.yaml consumers", "(형식 밖 값)", "[cli]"}}},
      {"two consumers", edited(seal.binding, "consumers", JArray{JV("cli"), JV("web")}), seal.lock,
       {{"project.yaml consumers", "[cli, web]", "[cli]"}}},
      {"an older release", seal.binding, edited(seal.lock, "release_version", "0.9.1-rc.2", true),
       {{"lock.yaml sources/0/release_version", "0.9.1-rc.2", "1.0.0"}}},
      {"a null and a number", edited(seal.binding, "project_id", nullptr), edited(seal.lock, "project_id", JV::number("7")),
       {{"project.yaml project_id", "(없음)", "demo"}, {"lock.yaml project_id", "7", "demo"}}},
      {"sources no list", seal.binding, edited(seal.lock, "sources", "x"),
       {{"lock.yaml sources/0/release_version", "(없음)", "1.0.0"},
        {"lock.yaml sources/0/source_revision", "(없음)", std::string(40, '0')},
        {"lock.yaml sources/0/manifest_digest", "(없음)", "sha256:" + std::string(64, '0')}}},
      {"a text that is no form of the seal's", seal.binding, edited(seal.lock, "lock_digest", "rm -rf /"),
       {{"lock.yaml lock_digest", "(형식 밖 값)", seal.lockDigest}}},
  };
  for (const Case& c : cases) EXPECT_EQ(diff(c.binding, c.lock, seal), c.want) << c.name;
}

TEST(BootstrapChanges, ShowAndLockDigest) {
  const auto shown = [](std::string_view json) {
    const JV value = JSONV::decode(json).value();
    return show(&value);
  };
  EXPECT_EQ(show(nullptr), "(없음)");
  EXPECT_EQ(shown("null"), "(없음)");
  EXPECT_EQ(shown("\"a b\""), "a b");
  EXPECT_EQ(shown("[\"a\", 1, null, true]"), "[a, 1, None, True]");
  EXPECT_EQ(shown("[]"), "[]");
  EXPECT_EQ(shown("{\"k\": \"v\"}"), "{'k': 'v'}");
  EXPECT_EQ(shown("false"), "False");
  EXPECT_EQ(shown("1.50"), "1.5");

  const Seal seal = exampleSeal();
  EXPECT_EQ(lockDigest(seal.lock), seal.lockDigest);
  EXPECT_EQ(lockDigest(std::nullopt), "");
  EXPECT_EQ(lockDigest("not json"), "");
  EXPECT_EQ(lockDigest("[]"), "");
  EXPECT_EQ(lockDigest(R"({"lock_digest":"sha256:abc"})"), "");
  EXPECT_EQ(lockDigest(R"({"lock_digest":7})"), "");
}

}  // namespace
}  // namespace quv::workflow
