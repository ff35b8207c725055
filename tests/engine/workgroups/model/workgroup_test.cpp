/*
 * Checks how a workgroup listing becomes groups, and how those groups decide whom a message
 * reaches, whether it gets marked and what the refusals say. Two builders supply the main groups:
 * twoGroups goes through Workgroup::parse, while pickGroup fills the structs directly. Both return
 * new values on each call, so the tests share no state and can run in any order. Many checks turn
 * on the entry marked self, which sending and picking leave out but labels and exact lookups
 * include. Failures are compared by their full text, so a change of wording shows up here.
 */
#include "engine/workgroups/model/workgroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

// value() throws on malformed JSON, so a typo in a test text fails the test at once.
JSONValue parsed(std::string_view text) { return JSONValue::parse(text).value(); }

std::string key(std::string_view kind, std::string_view id) { return Workgroup::memberKey(kind, id); }

// g7: wg-a (tester), wg-b (this session), wg-c (no role); g8: wg-a again on another session.
std::vector<Workgroup> twoGroups() {
  // The alias wg-a stands for session A in g7 and session X in g8, so an alias means something
  // only together with its group id. g8 has no entry for this session.
  return *Workgroup::parse(R"({"workgroups":[
    {"workgroup_id":"g7","my_alias":"wg-b","members":[
      {"alias":"wg-a","client_kind":"quv-mac","session_id":"A","persona":"tester"},
      {"alias":"wg-b","client_kind":"quv-mac","session_id":"B","self":true},
      {"alias":"wg-c","client_kind":"cli","session_id":"C"}]},
    {"workgroup_id":"g8","members":[{"alias":"wg-a","client_kind":"cli","session_id":"X"}]}]})");
}

// Strict about the outer shape, lenient inside it. A group with an empty id, or an entry that is
// no object, is dropped; a field of the wrong type becomes empty.
TEST(WorkgroupModel, ReadsTheListingLeniently) {
  const auto groups = Workgroup::parse(R"({"workgroups":[
    {"workgroup_id":""},
    7,
    {"workgroup_id":"g1","my_alias":3},
    {"workgroup_id":"g2","members":[{"alias":5,"self":"true","client_kind":"k","session_id":"s","persona":"p"}, 1]}]})");
  ASSERT_TRUE(groups);
  // Four entries go in and two come out: the empty id and the 7 are gone.
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ((*groups)[0], (Workgroup{"g1", "", {}}));
  // The string "true" does not count as self. Unlike a bad group, a member that is no object is
  // kept as an empty one, so the 1 still takes a place in the list.
  EXPECT_EQ((*groups)[1].members,
            (std::vector<WorkgroupMember>{{"", "k", "s", false, "p"}, {"", "", "", false, ""}}));

  // Without an object holding a "workgroups" array there is no result at all, which callers can
  // tell apart from the empty list that follows.
  for (const char* text : {"not json", "[]", "{}", R"({"workgroups":{}})"}) {
    EXPECT_FALSE(Workgroup::parse(text)) << text;
  }
  EXPECT_EQ(Workgroup::parse(R"({"workgroups":[]})"), std::vector<Workgroup>{});
  EXPECT_FALSE(Workgroup::fromJSON(parsed(R"({"workgroup_id":""})")));
  EXPECT_FALSE(Workgroup::fromJSON(parsed(R"({"workgroup_id":1})")));
  EXPECT_EQ(Workgroup::fromJSON(parsed(R"({"workgroup_id":"g","my_alias":"me"})")), (Workgroup{"g", "me", {}}));
}

TEST(WorkgroupModel, KeysKeepPairsApart) {
  // The length is given because the constructor would otherwise stop at the NUL. That NUL is what
  // separates the parts: joined directly, "a" + "bc" and "ab" + "c" would be the same key.
  EXPECT_EQ(key("ab", "c"), std::string("ab\0c", 4));
  EXPECT_NE(key("a", "bc"), key("ab", "c"));
}

TEST(WorkgroupModel, AddressesReachOtherMembersOnly) {
  const auto groups = twoGroups();
  EXPECT_TRUE(Workgroup::isGroupAddress(parsed(R"({"kind":"workgroup"})")));
  // isGroupAddress looks at the kind alone, so an empty group id still counts as a group address;
  // membersOf is what then finds nobody. The kind is compared exactly, without trimming or folding
  // case.
  EXPECT_TRUE(Workgroup::isGroupAddress(parsed(R"({"kind":"workgroup_member","workgroup_id":""})")));
  for (const char* to : {R"({"kind":" workgroup"})", R"({"kind":"Workgroup"})", R"({"kind":1})", R"("workgroup")"}) {
    EXPECT_FALSE(Workgroup::isGroupAddress(parsed(to))) << to;
  }

  // B is this session and is left out, which leaves A and C.
  EXPECT_EQ(Workgroup::membersOf(groups, parsed(R"({"kind":"workgroup","workgroup_id":"g7"})")),
            (std::set<std::string>{key("quv-mac", "A"), key("cli", "C")}));
  // The group id decides which wg-a is meant: X from g8, not A from g7.
  EXPECT_EQ(Workgroup::membersOf(groups, parsed(R"({"kind":"workgroup_member","workgroup_id":"g8","alias":"wg-a"})")),
            (std::set<std::string>{key("cli", "X")}));
  // The calling session's own alias, an alias not in the group and an unknown group reach nobody.
  for (const char* to : {R"({"kind":"workgroup_member","workgroup_id":"g7","alias":"wg-b"})",
                         R"({"kind":"workgroup_member","workgroup_id":"g7","alias":"wg-z"})",
                         R"({"kind":"workgroup","workgroup_id":"g9"})", R"([])"}) {
    EXPECT_TRUE(Workgroup::membersOf(groups, parsed(to)).empty()) << to;
  }
}

// A send is marked when its kind is absent, empty, not a string or "request". The mere presence of
// reply_to or extensions prevents the mark, even when the value is null or an empty object.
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
      // The expected value is the input plus one key, so this also checks that the other arguments
      // come through unchanged, including the odd kind 5.
      JSONObject expected = *arguments.asObject();
      expected["extensions"] = mark;
      EXPECT_EQ(out, JSONValue(expected)) << c.arguments;
    } else {
      EXPECT_EQ(out, arguments) << c.arguments;
    }
  }
  // A group this session is not in, or no group id: nothing added.
  const JSONValue plain = parsed(R"({"title":"t"})");
  // The address must name a group in the list passed in; otherwise the arguments come back as they
  // were.
  EXPECT_EQ(Workgroup::withAutoMark(plain, parsed(R"({"kind":"workgroup","workgroup_id":"g9"})"), groups), plain);
  EXPECT_EQ(Workgroup::withAutoMark(plain, parsed(R"({"kind":"workgroup","workgroup_id":""})"), groups), plain);
}

TEST(WorkgroupModel, OutsideRefusalListsTheOtherMembers) {
  const std::string head(workgroup_texts::outsideRefusal);
  std::u32string scalars;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if ((static_cast<unsigned char>(head[i]) & 0xC0) != 0x80) scalars.push_back(U'x');
  }
  // Pins the length of the text: an edit that adds or removes a character has to change this
  // number too.
  EXPECT_EQ(scalars.size(), 371u);
  EXPECT_EQ(Workgroup::outsideRefusal({}), head);
  // With no one but this session in the group, the list after the colon is empty and the full stop
  // follows directly.
  EXPECT_EQ(Workgroup::outsideRefusal({Workgroup{"g1", "me", {{"me", "k", "s", true, ""}}}}), head + " Group g1:.");
  // Members are separated by spaces and groups by full stops. The own entry wg-b is missing, and a
  // member without a role is listed as "(no role)".
  EXPECT_EQ(Workgroup::outsideRefusal(twoGroups()),
            head + " Group g7: wg-a (tester) wg-c (no role). Group g8: wg-a (no role).");
}

TEST(WorkgroupModel, NamesAndLabels) {
  const Workgroup group = twoGroups()[0];
  EXPECT_EQ(group.members[0].name(), "wg-a (tester)");
  EXPECT_EQ(group.members[1].name(), "wg-b");  // never " (me)" in the name
  // The label is where the own entry gets " (me)". A role is shown when there is one; wg-c has
  // none and stays bare.
  EXPECT_EQ(group.label(), "workgroup wg-a (tester), wg-b (me), wg-c");
  EXPECT_EQ((Workgroup{"g", "", {}}).label(), "workgroup ");

  EXPECT_EQ(group.member("quv-mac", "B")->alias, "wg-b");  // the own entry counts here
  // Client kind and session id must both match, and exactly: session C belongs to cli, and "c" is
  // not "C".
  EXPECT_FALSE(group.member("quv-mac", "C"));
  EXPECT_FALSE(group.member("cli", "c"));
}

// g: wg-self (tester, this session), tester (alias), wg-t (role tester), wg-q and wg-r (role qa).
Workgroup pickGroup() {
  // The word tester fits three entries: the role of this session, the alias of another member and
  // the role of wg-t. That lets the tests tell apart alias before role and the exclusion of the
  // own entry.
  return Workgroup{"g", "wg-self",
                   {{"wg-self", "k", "0", true, "tester"},
                    {"tester", "k", "1", false, ""},
                    {"wg-t", "k", "2", false, "tester"},
                    {"wg-q", "k", "3", false, "qa"},
                    {"wg-r", "k", "4", false, "qa"}}};
}

// An alias match is taken first; failing that, the role must lead to exactly one other member.
// "qa" is the role of two, so the error lists both aliases. "wg-self" finds nobody although the
// entry exists.
TEST(WorkgroupModel, PicksAMemberByAliasThenRole) {
  const Workgroup group = pickGroup();
  struct Case {
    const char* who;
    const char* alias;  // empty: an error
    const char* error;
  };
  // The start of the message that the "none" cases share. It depends on the group's label, so the
  // table holds a marker and the full text is put together in the loop.
  const std::string none = group.label() + "에 역할이나 별칭이 \"";
  for (const Case& c : std::vector<Case>{
           {"tester", "tester", ""},  // the alias wins over the role
           {"wg-t", "wg-t", ""},
           {"Tester", "", "none"},     // exact comparisons
           {"wg-self", "", "none"},    // never this session's own entry
           {"qa", "", "역할 \"qa\"인 멤버가 2명입니다 (wg-q, wg-r) \u2014 별칭을 주세요"},
       }) {
    const auto picked = group.pick(c.who);
    // Tests the first character: an empty alias in the table means that an error is expected.
    if (*c.alias) {
      ASSERT_TRUE(picked) << c.who;
      EXPECT_EQ(picked->alias, c.alias);
    } else if (std::string(c.error) == "none") {
      ASSERT_FALSE(picked) << c.who;
      EXPECT_EQ(picked.error().description, none + c.who + "\"인 다른 멤버가 없습니다");
    } else {
      ASSERT_FALSE(picked) << c.who;
      EXPECT_EQ(picked.error().description, c.error);
    }
  }
}

// Users count groups from 1, while the index in the result counts from 0: number 1 gives index 0.
TEST(WorkgroupModel, PicksAGroupByNumberOrByTheOnlyAnswer) {
  const Workgroup a{"ga", "", {{"me", "k", "0", true, ""}, {"wg-x", "k", "1", false, "dev"}}};
  const Workgroup b{"gb", "", {{"me", "k", "0", true, ""}, {"wg-x", "k", "2", false, ""}, {"wg-y", "k", "3", false, ""}}};
  const Workgroup c{"gc", "", {{"me", "k", "0", true, ""}}};
  const std::vector<Workgroup> groups{a, b, c};

  EXPECT_EQ(Workgroup::pick({}, std::nullopt, "x").error().description, "이 세션은 워크그룹에 없습니다");
  EXPECT_EQ(*Workgroup::pick({a}, std::nullopt, "dev"), (WorkgroupPick{0, a, a.members[1]}));
  // Without a number, the name must lead to a member in exactly one group. wg-y is in b alone, so
  // b is taken with index 1.
  EXPECT_EQ(*Workgroup::pick(groups, std::nullopt, "wg-y"), (WorkgroupPick{1, b, b.members[2]}));
  EXPECT_EQ(*Workgroup::pick(groups, 1, "wg-x"), (WorkgroupPick{0, a, a.members[1]}));
  // In both groups, or in none: a number is needed.
  for (const char* who : {"wg-x", "nobody"}) {
    EXPECT_EQ(Workgroup::pick(groups, std::nullopt, who).error().description,
              "워크그룹이 3개입니다. 번호를 주세요 (/workgroup 으로 봅니다)")
        << who;
  }
  // With three groups the valid numbers are 1 to 3, so 0 and 4 fall just outside on either side.
  EXPECT_EQ(Workgroup::pick(groups, 0, "wg-x").error().description, "그런 워크그룹이 없습니다: 0 (1 ~ 3)");
  EXPECT_EQ(Workgroup::pick(groups, 4, "wg-x").error().description, "그런 워크그룹이 없습니다: 4 (1 ~ 3)");
  // With a number given, the search stays in that group and the error is about the member. Group c
  // holds just this session, although wg-x exists in both others.
  EXPECT_EQ(Workgroup::pick(groups, 3, "wg-x").error().description,
            "workgroup me (me)에 역할이나 별칭이 \"wg-x\"인 다른 멤버가 없습니다");
}

TEST(WorkgroupModel, AddressesASend) {
  const Workgroup group = pickGroup();
  const std::vector<Workgroup> groups{group, Workgroup{"h", "", {}}};
  EXPECT_EQ(Workgroup::pickSend({}, "").error().description,
            "WorkgroupSend: this session is in no workgroup (/workgroup create binds one)");
  // An empty id is enough when there is a single group. A wrong id is refused even then, as the
  // check with "x" shows: there is no fallback to the only group.
  EXPECT_EQ(Workgroup::pickSend({group}, "")->id, "g");
  EXPECT_EQ(Workgroup::pickSend(groups, "h")->id, "h");
  // The refusal lists each group's id with its label, separated by "; ". Group h has no members,
  // so its label is "workgroup " with the trailing space.
  const std::string which = "WorkgroupSend: say which group: g (" + group.label() + "); h (workgroup )";
  EXPECT_EQ(Workgroup::pickSend(groups, "").error().description, which);
  EXPECT_EQ(Workgroup::pickSend({group}, "x").error().description, "WorkgroupSend: say which group: g (" + group.label() + ")");

  const JSONValue whole = parsed(R"({"kind":"workgroup","workgroup_id":"g"})");
  struct Case {
    const char* to;
    const char* address;  // empty: the error
    const char* error;
  };
  for (const Case& c : std::vector<Case>{
           {"", R"({"kind":"workgroup","workgroup_id":"g"})", ""},
           {" \tAll ", R"({"kind":"workgroup","workgroup_id":"g"})", ""},
           {"all", R"({"kind":"workgroup","workgroup_id":"g"})", ""},
           {"\twg-t ", R"({"kind":"workgroup_member","workgroup_id":"g","alias":"wg-t"})", ""},
           {"TESTER", R"({"kind":"workgroup_member","workgroup_id":"g","alias":"wg-t"})", ""},  // role, any case
           {"QA", "", "WorkgroupSend: 2 members are QA (wg-q, wg-r) \u2014 name one by alias"},
           {"wg-self", "", "no other"},
       }) {
    // The text is trimmed, and an empty one or "all" in any case means the whole group. Roles
    // ignore case here, unlike in pick. "TESTER" is not the alias tester, so it is tried as a
    // role; with the own entry left out, wg-t is the one member with it. The error for several
    // matches repeats the word as typed, "QA".
    const auto address = group.address(c.to);
    if (*c.address) {
      ASSERT_TRUE(address) << c.to;
      EXPECT_EQ(*address, parsed(c.address)) << c.to;
    } else if (std::string(c.error) == "no other") {
      EXPECT_EQ(address.error().description, "WorkgroupSend: no other member is \"wg-self\" \u2014 " + group.label());
    } else {
      EXPECT_EQ(address.error().description, c.error) << c.to;
    }
  }
}

TEST(WorkgroupModel, SameMemberTakesAliasOrRoleInAnyForm) {
  const std::vector<Workgroup> groups{pickGroup()};
  // The text is split at spaces, brackets and punctuation, and each word must be the alias or the
  // role of the member, in any case. Repeating a word does no harm.
  for (const char* to : {"wg-t", "WG-T", "wg-t (tester)", "[tester]", "wg-t, tester; wg-t/tester:"}) {
    EXPECT_TRUE(Workgroup::sameMember(groups, "g", "wg-t", to)) << to;
  }
  // At least one word is needed, so empty text and bare brackets name nobody. One word for someone
  // else is enough to fail: "wg-t wg-q" does not mean wg-t.
  for (const char* to : {"", " ( ) ", "wg-q", "wg-t wg-q", "qa"}) {
    EXPECT_FALSE(Workgroup::sameMember(groups, "g", "wg-t", to)) << to;
  }
  // A member without a role is named by alias only; an unknown group knows no role.
  EXPECT_TRUE(Workgroup::sameMember(groups, "g", "tester", "tester"));
  EXPECT_FALSE(Workgroup::sameMember(groups, "x", "wg-t", "tester"));
}

TEST(WorkgroupModel, SendFailureAddsWhatToDoWhenTheMemberIsNotRunning) {
  // An error about something else is returned unchanged; the advice is appended after the full
  // original text.
  EXPECT_EQ(Workgroup::sendFailure("boom"), "boom");
  EXPECT_EQ(Workgroup::sendFailure("dispatch: not sent \u2014 no active session has that address (x)"),
            "dispatch: not sent \u2014 no active session has that address (x) \u2014 that member's quv is not running "
            "now. A background member opens again on its session with /workgroup start or when its orchestrator's "
            "session opens again: send it again then; do not do its work yourself");
}

TEST(WorkgroupModel, ReadsTheLocalBusAnswersToo) {
  EXPECT_EQ(Workgroup::parse(R"({"workgroups":[]})"), std::vector<Workgroup>{});
  // A field the model does not hold, here device_id, is skipped, and the group equals one built
  // without it.
  const auto groups = Workgroup::parse(R"({"workgroups":[{"workgroup_id":"g","my_alias":"a","members":[
    {"alias":"a","client_kind":"quv-mac","session_id":"S","device_id":"dev-1","self":true}]}]})");
  ASSERT_TRUE(groups);
  EXPECT_EQ(*groups, (std::vector<Workgroup>{{"g", "a", {{"a", "quv-mac", "S", true, ""}}}}));
}

}  // namespace
}  // namespace quv
