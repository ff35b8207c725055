/*
 * Tests the decision where a new project goes: the user's own namespace, an existing group, or a
 * group still to be made. Each decision function returns either a Place or a Stop with a code and
 * a message, and stopOf and placeOf unpack that variant. split() sorts the groups by right, and
 * its two lists have the same form as those inGroup() and newGroup() work on. Nothing here reaches
 * a server; the one outside question, whether a path is taken, is passed in as a callback.
 */
#include "engine/workflow/newproject/workflow_new_place.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quv::workflow::workflow_new_core {
namespace {

// The four groups cover the combinations of the two rights; a right that is not named stays false.
const Group kTeam{.id = 1, .fullPath = "team", .canCreateProject = true, .canCreateSubgroup = true};
const Group kSub{.id = 2, .fullPath = "team/sub", .canCreateProject = true};
const Group kOnlyParent{.id = 3, .fullPath = "org", .canCreateSubgroup = true};
const Group kNeither{.id = 4, .fullPath = "ro"};

Stop stopOf(const Decision& d) {
  EXPECT_TRUE(std::holds_alternative<Stop>(d));
  // A wrong alternative is already recorded as a failure above; the default Stop keeps std::get
  // from throwing, so the remaining cases still run.
  return std::holds_alternative<Stop>(d) ? std::get<Stop>(d) : Stop{};
}

Place placeOf(const Decision& d) {
  EXPECT_TRUE(std::holds_alternative<Place>(d));
  return std::holds_alternative<Place>(d) ? std::get<Place>(d) : Place{};
}

TEST(WorkflowNewPlace, SplitKeepsOrderAndFindIgnoresCase) {
  const Split s = split({kTeam, kSub, kOnlyParent, kNeither});
  EXPECT_EQ(s.creatable, (std::vector<Group>{kTeam, kSub}));
  EXPECT_EQ(s.parents, (std::vector<Group>{kTeam, kOnlyParent}));

  EXPECT_EQ(find({kNeither, kSub}, "Team/Sub"), kSub);
  const Group upper{.id = 9, .fullPath = "TEAM/sub"};
  EXPECT_EQ(find({upper, kSub}, "team/SUB"), upper);  // the first match, with GitLab's own spelling
  // Only case is forgiven: a trailing slash makes it another path.
  EXPECT_EQ(find({kTeam}, "team/"), std::nullopt);
}

TEST(WorkflowNewPlace, Personal) {
  struct Case {
    std::int64_t ns;
    bool right;
    bool placed;
  };
  // Both conditions are needed: a namespace id other than 0 and the right to create projects.
  for (const Case c : {Case{7, true, true}, Case{0, true, false}, Case{7, false, false}}) {
    const Me me{.username = "kim", .namespaceID = c.ns, .canCreateProject = c.right};
    const Decision d = personal(me);
    if (c.placed) {
      EXPECT_EQ(placeOf(d), (Place{.personal = true, .nsPath = "kim"}));
    } else {
      EXPECT_EQ(stopOf(d), (Stop{"cannot_create", "개인 프로젝트를 만들 수 없는 계정이다 — 그룹 프로젝트로 만든다"}));
    }
  }
}

TEST(WorkflowNewPlace, InGroup) {
  const std::vector<Group> groups{kTeam, kSub};
  const std::vector<Group> parents{kTeam, kOnlyParent};
  // The answer carries the listed spelling "team/sub", not the "TEAM/sub" that was typed.
  EXPECT_EQ(placeOf(inGroup(groups, parents, "TEAM/sub")), (Place{.group = kSub, .nsPath = "team/sub"}));

  struct Case {
    std::string path;
    std::string message;
  };
  // Added only when the part before the last slash names a group in parents. "Org/x" gets it
  // because "Org" matches "org" without regard to case; "ro/x" does not, as ro is not in the list.
  const std::string hint = " — 없는 그룹이면 기존 그룹(group) 대신 새 그룹(new-group) ";
  const std::vector<Case> cases{
      {"team/new", "그룹 team/new에 프로젝트를 만들 권한이 없다(또는 그룹이 없다)" + hint + "team/new로 첫 프로젝트와 함께 만든다"},
      {"Org/x", "그룹 Org/x에 프로젝트를 만들 권한이 없다(또는 그룹이 없다)" + hint + "Org/x로 첫 프로젝트와 함께 만든다"},
      {"ro/x", "그룹 ro/x에 프로젝트를 만들 권한이 없다(또는 그룹이 없다)"},
      {"/team", "그룹 /team에 프로젝트를 만들 권한이 없다(또는 그룹이 없다)"},  // a leading slash is no parent
      {"other", "그룹 other에 프로젝트를 만들 권한이 없다(또는 그룹이 없다)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stopOf(inGroup(groups, parents, c.path)), (Stop{"group_not_allowed", c.message})) << c.path;
  }
}

TEST(WorkflowNewPlace, NewGroup) {
  const Me top{.username = "kim", .canCreateGroup = true};
  const Me noTop{.username = "kim"};
  const std::vector<Group> parents{kTeam};
  std::vector<std::string> asked;
  // The callback's result means "this path exists", so free answers false. Both callbacks note the
  // path, which shows what was asked and whether anything was.
  const auto free = [&](const std::string& p) { asked.push_back(p); return false; };
  const auto used = [&](const std::string& p) { asked.push_back(p); return true; };

  // Outer slashes are dropped before the path is split into parent "team" and name "new". The
  // account may not create top-level groups, but that right is not needed under a parent that
  // allows subgroups.
  EXPECT_EQ(placeOf(newGroup(noTop, parents, "/team/new/", free)),
            (Place{.newPath = "team/new", .newParent = kTeam, .nsPath = "team/new"}));
  EXPECT_EQ(asked, std::vector<std::string>{"team/new"});
  EXPECT_EQ(placeOf(newGroup(top, parents, "solo", free)), (Place{.newPath = "solo", .nsPath = "solo"}));

  // Forgets the questions of the placements above, so the emptiness check below speaks for the
  // refused cases alone.
  asked.clear();
  struct Case {
    Me me;
    std::string path;
    Stop stop;
    bool asks;
  };
  const std::vector<Case> cases{
      {noTop, "solo", {"group_not_allowed", "최상위 그룹을 만들 수 없는 계정이다 — 상위그룹/이름으로 하위 그룹을 만든다"}, false},
      {top, "ro/x", {"group_not_allowed", "그룹 ro 아래에 새 그룹을 만들 권한이 없다(또는 그룹이 없다)"}, false},
      {top, "team/-bad", {"bad_name", "새 그룹 이름은 영문·숫자·. _ -로, 영문·숫자로 시작한다: -bad"}, false},
      {top, "-bad", {"bad_name", "새 그룹 이름은 영문·숫자·. _ -로, 영문·숫자로 시작한다: -bad"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stopOf(newGroup(c.me, parents, c.path, free)), c.stop) << c.path;
  }
  // Missing rights and bad names are settled before the callback, so a refused request costs no
  // lookup.
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(stopOf(newGroup(top, parents, "team/x", used)),
            (Stop{"path_taken", "그룹 team/x가 이미 있다 — 기존 그룹이면 group으로 준다"}));
  // A lookup that fails must not pass for "free" or "taken": the exception leaves newGroup()
  // unchanged.
  const auto broken = [](const std::string&) -> bool { throw std::runtime_error("glab failed"); };
  EXPECT_THROW(newGroup(top, parents, "team/x", broken), std::runtime_error);
}

}  // namespace
}  // namespace quv::workflow::workflow_new_core
