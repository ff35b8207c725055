/*
 * Runs options() against a hand-made Env and compares the whole Options value, along with the
 * calls made on the way. The expected path is glab first, then the host list, then the user and
 * the groups of one host, and each row shows where that path ends early. OptionDoubles holds the
 * answers and the call records, and its Env refers back to it, so a row changes the doubles and
 * reads the counters from the same object afterwards.
 */
#include "engine/workflow/newproject/workflow_new_options.h"

#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scripted_new_platform.h"

namespace quv::workflow::workflow_new {
namespace {

using Strings = std::vector<std::string>;
using gitlab::Code;
using gitlab::Failure;

// The three members the options read, recording what was asked.
struct OptionDoubles {
  bool glab = true;
  // Either the hosts or an error text; a row swaps in std::unexpected to make the listing fail.
  std::expected<Strings, std::string> hostList = Strings{"gitlab.test"};
  std::shared_ptr<ScriptedPlatform> platform = std::make_shared<ScriptedPlatform>();
  int hostCalls = 0;
  // One entry for each platform handed out, naming the host it was asked for.
  Strings platformHosts;

  // The lambdas capture this, so the OptionDoubles object must outlive the Env and must not be
  // moved while the Env is in use.
  Env env() {
    Env e;
    e.glabFound = [this] { return glab; };
    e.hosts = [this](std::stop_token) {
      ++hostCalls;
      return hostList;
    };
    e.gitlab = [this](const std::string& host) {
      platformHosts.push_back(host);
      return std::static_pointer_cast<const WorkflowNewPlatform>(platform);
    };
    return e;
  }
};

// Expected when the host list fails and no host was picked. The listing's own error text does not
// show up in it.
const std::string noLogin = "glab이 로그인한 GitLab이 없다 — 다음: glab auth login --hostname <GitLab 호스트>";

TEST(WorkflowNewOptions, Outcomes) {
  struct Case {
    std::string name;
    std::function<void(OptionDoubles&)> arrange;
    std::optional<std::string> host;
    Options expected;
    int hostCalls;
    Strings platformCalls;
  };
  // The user is asked before the groups, so a failed user lookup leaves "user" as the sole call.
  const Strings both{"user", "groups"};
  // With one host and none picked, that host is used. With two, host and problem both stay empty
  // and no platform is asked, which leaves the choice to the caller. A picked host is used even
  // when the listing failed or does not contain it, and its spaces are kept.
  const std::vector<Case> cases{
      {"full success", [](OptionDoubles& d) {
         // The two flags sort the groups independently: "both" lands in creatable and parents,
         // "projects" only in creatable, "sub" only in parents, and "neither" in no list.
         d.platform->groupList = {{1, "both", true, true}, {2, "projects", true, false}, {3, "sub", false, true},
                                  {4, "neither", false, false}};
       },
       std::nullopt,
       Options{.hosts = {"gitlab.test"}, .host = "gitlab.test", .user = "kim", .canPersonal = true, .canGroup = true,
               .creatable = {"both", "projects"}, .parents = {"both", "sub"}},
       1, both},
      {"glab missing", [](OptionDoubles& d) { d.glab = false; }, std::nullopt,
       Options{.problem = "glab을 찾을 수 없다(PATH) — 다음: glab을 설치한 뒤 glab auth login"}, 0, {}},
      {"hosts fail, none picked", [](OptionDoubles& d) { d.hostList = std::unexpected("no glab config"); },
       std::nullopt, Options{.problem = noLogin}, 1, {}},
      {"hosts fail, one picked", [](OptionDoubles& d) { d.hostList = std::unexpected("no glab config"); },
       "picked.test",
       Options{.host = "picked.test", .user = "kim", .canPersonal = true, .canGroup = true, .creatable = {"team"},
               .parents = {"team"}},
       1, both},
      {"two hosts, none picked", [](OptionDoubles& d) { d.hostList = Strings{"a.test", "b.test"}; }, std::nullopt,
       Options{.hosts = {"a.test", "b.test"}}, 1, {}},
      {"two hosts, one picked", [](OptionDoubles& d) { d.hostList = Strings{"a.test", "b.test"}; }, "b.test",
       Options{.hosts = {"a.test", "b.test"}, .host = "b.test", .user = "kim", .canPersonal = true, .canGroup = true,
               .creatable = {"team"}, .parents = {"team"}},
       1, both},
      {"an empty host picks none", [](OptionDoubles&) {}, "",
       Options{.hosts = {"gitlab.test"}, .host = "gitlab.test", .user = "kim", .canPersonal = true, .canGroup = true,
               .creatable = {"team"}, .parents = {"team"}},
       1, both},
      {"a picked host is kept as given", [](OptionDoubles&) {}, " other.test ",
       Options{.hosts = {"gitlab.test"}, .host = " other.test ", .user = "kim", .canPersonal = true,
               .canGroup = true, .creatable = {"team"}, .parents = {"team"}},
       1, both},
      {"no personal namespace",
       [](OptionDoubles& d) {
         // Namespace id 0 means there is no personal namespace, so canPersonal must come out false
         // although the user lookup worked.
         d.platform->me.namespaceID = 0;
         d.platform->me.canCreateGroup = false;
       },
       std::nullopt,
       Options{.hosts = {"gitlab.test"}, .host = "gitlab.test", .user = "kim", .creatable = {"team"},
               .parents = {"team"}},
       1, both},
      {"user lookup fails, not signed in",
       [](OptionDoubles& d) {
         // The host and port in the message come back masked, and the not-signed-in code adds the
         // login hint.
         d.platform->failing["user"] = Failure{Code::notLoggedIn, "glab is not logged in to gitlab.test:8443", 1};
       },
       std::nullopt,
       Options{.hosts = {"gitlab.test"}, .host = "gitlab.test",
               .problem = "glab is not logged in to <주소> — 다음: glab auth login"},
       1, {"user"}},
      {"group listing fails",
       [](OptionDoubles& d) { d.platform->failing["groups"] = Failure{Code::forbidden, "403   Forbidden", 403}; },
       std::nullopt,
       Options{.hosts = {"gitlab.test"}, .host = "gitlab.test", .user = "kim", .canPersonal = true, .canGroup = true,
               .problem = "403 Forbidden"},
       1, both},
  };
  for (const Case& c : cases) {
    OptionDoubles d;
    c.arrange(d);
    // The temporary Env lives until this statement ends, and d lives on for the checks below.
    const Options got = options(d.env(), c.host);
    EXPECT_EQ(got, c.expected) << c.name << ": problem " << got.problem << ", host " << got.host;
    EXPECT_EQ(d.hostCalls, c.hostCalls) << c.name;
    EXPECT_EQ(d.platform->calls, c.platformCalls) << c.name;
    // The platform is fetched once and used for both calls; when no call is expected it must not
    // be fetched at all.
    EXPECT_EQ(d.platformHosts.size(), c.platformCalls.empty() ? 0u : 1u) << c.name;
  }
}

}  // namespace
}  // namespace quv::workflow::workflow_new
