#include "engine/workgroups/model/workgroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

JSONValue parsed(std::string_view text) { return JSONValue::parse(text).value(); }

std::string key(std::string_view kind, std::string_view id) { return Workgroup::memberKey(kind, id); }

// g7: wg-a (tester), wg-b (this session), wg-c (no role); g8: wg-a again on another session.
std::vector<Workgroup> twoGroups() {
  return *Workgroup::parse(R"({"workgroups":[
    {"workgroup_id":"g7","my_alias":"wg-b","members":[
      {"alias":"wg-a","client_kind":"quv-mac","session_id":"A","persona":"tester"},
      {"alias":"wg-b","client_kind":"quv-mac","session_id":"B","self":true},
      {"alias":"wg-c","client_kind":"cli","session_id":"C"}]},
    {"workgroup_id":"g8","members":[{"alias":"wg-a","client_kind":"cli","session_id":"X"}]}]})");
}

TEST(WorkgroupModel, ReadsTheListingLeniently) {
  const auto groups = Workgroup::parse(R"({"workgroups":[
    {"workgroup_id":""},
    7,
    {"workgroup_id":"g1","my_alias":3},
    {"workgroup_id":"g2","members":[{"alias":5,"self":"true","client_kind":"k","session_id":"s","persona":"p"}, 1]}]})");
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ((*groups)[0], (Workgroup{"g1", "", {}}));
  EXPECT_EQ((*groups)[1].members,
            (std::vector<WorkgroupMember>{{"", "k", "s", false, "p"}, {"", "", "", false, ""}}));

  for (const char* text : {"not json", "[]", "{}", R"({"workgroups":{}})"}) {
    EXPECT_FALSE(Workgroup::parse(text)) << text;
  }
  EXPECT_EQ(Workgroup::parse(R"({"workgroups":[]})"), std::vector<Workgroup>{});
  EXPECT_FALSE(Workgroup::fromJSON(parsed(R"({"workgroup_id":""})")));
  EXPECT_FALSE(Workgroup::fromJSON(parsed(R"({"workgroup_id":1})")));
  EXPECT_EQ(Workgroup::fromJSON(parsed(R"({"workgroup_id":"g","my_alias":"me"})")), (Workgroup{"g", "me", {}}));
}

TEST(WorkgroupModel, KeysKeepPairsApart) {
  EXPECT_EQ(key("ab", "c"), std::string("ab\0c", 4));
  EXPECT_NE(key("a", "bc"), key("ab", "c"));
}

TEST(WorkgroupModel, AddressesReachOtherMembersOnly) {
  const auto groups = twoGroups();
  EXPECT_TRUE(Workgroup::isGroupAddress(parsed(R"({"kind":"workgroup"})")));
  EXPECT_TRUE(Workgroup::isGroupAddress(parsed(R"({"kind":"workgroup_member","workgroup_id":""})")));
  for (const char* to : {R"({"kind":" workgroup"})", R"({"kind":"Workgroup"})", R"({"kind":1})", R"("workgroup")"}) {
    EXPECT_FALSE(Workgroup::isGroupAddress(parsed(to))) << to;
  }

  EXPECT_EQ(Workgroup::membersOf(groups, parsed(R"({"kind":"workgroup","workgroup_id":"g7"})")),
            (std::set<std::string>{key("quv-mac", "A"), key("cli", "C")}));
  EXPECT_EQ(Workgroup::membersOf(groups, parsed(R"({"kind":"workgroup_member","workgroup_id":"g8","alias":"wg-a"})")),
            (std::set<std::string>{key("cli", "X")}));
  // The calling session's own alias, an alias not in the group and an unknown group reach nobody.
  for (const char* to : {R"({"kind":"workgroup_member","workgroup_id":"g7","alias":"wg-b"})",
                         R"({"kind":"workgroup_member","workgroup_id":"g7","alias":"wg-z"})",
                         R"({"kind":"workgroup","workgroup_id":"g9"})", R"([])"}) {
    EXPECT_TRUE(Workgroup::membersOf(groups, parsed(to)).empty()) << to;
  }
}

TEST(WorkgroupModel, MarksOnlyNewRequestsInsideOwnGroups) {
  const auto groups = twoGroups();
  const JSONValue to = parsed(R"({"kind":"workgroup","workgroup_id":"g7"})");
  const JSONValue mark = Workgroup::extensions("g7", 0);
  EXPECT_EQ(mark.jsonString(), R"({"execution":{"auto":true,"hop":0,"workgroup_id":"g7"}})");
  EXPECT_EQ(Workgroup::extensions("g", 3).find("execution")->find("hop")->intValue(), 3);

  struct Case {
    const char* arguments;
    bool marked;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"title":"t"})", true},
           {R"({"kind":"","title":"t"})", true},
           {R"({"kind":"request"})", true},
           {R"({"kind":5})", true},
           {R"({"kind":"reply"})", false},
           {R"({"reply_to":null})", false},
           {R"({"extensions":{}})", false},
       }) {
    const JSONValue arguments = parsed(c.arguments);
    const JSONValue out = Workgroup::withAutoMark(arguments, to, groups);
    if (c.marked) {
      JSONObject expected = *arguments.asObject();
      expected["extensions"] = mark;
      EXPECT_EQ(out, JSONValue(expected)) << c.arguments;
    } else {
      EXPECT_EQ(out, arguments) << c.arguments;
    }
  }
  // A group this session is not in, or no group id: nothing added.
  const JSONValue plain = parsed(R"({"title":"t"})");
  EXPECT_EQ(Workgroup::withAutoMark(plain, parsed(R"({"kind":"workgroup","workgroup_id":"g9"})"), groups), plain);
  EXPECT_EQ(Workgroup::withAutoMark(plain, parsed(R"({"kind":"workgroup","workgroup_id":""})"), groups), plain);
}

TEST(WorkgroupModel, OutsideRefusalListsTheOtherMembers) {
  const std::string head(workgroup_texts::outsideRefusal);
  std::u32string scalars;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if ((static_cast<unsigned char>(head[i]) & 0xC0) != 0x80) scalars.push_back(U'x');
  }
  EXPECT_EQ(scalars.size(), 371u);
  EXPECT_EQ(Workgroup::outsideRefusal({}), head);
  EXPECT_EQ(Workgroup::outsideRefusal({Workgroup{"g1", "me", {{"me", "k", "s", true, ""}}}}), head + " Group g1:.");
  EXPECT_EQ(Workgroup::outsideRefusal(twoGroups()),
            head + " Group g7: wg-a (tester) wg-c (no role). Group g8: wg-a (no role).");
}

}  // namespace
}  // namespace quv
