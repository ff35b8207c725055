/*
 * Compares the whole text that DispatchAddressHint::text returns for a `to` address with the text
 * each case writes out. The input is a list of session rows, the workgroups and the address, all
 * built in memory. An expected hint has up to two parts: a sentence on what is wrong with the
 * address, with a corrected address in JSON, then a tail that lists the reachable names or says
 * that no other session is active. The first test goes through the kinds of address, the second
 * through the sorting and the limit of the tail.
 */
#include "engine/dispatch/e2e_hint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

JSONValue parsed(std::string_view text) { return JSONValue::parse(text).value(); }

// A: builder on web; B: the sending session itself, me on home.
std::vector<JSONValue> twoRows() {
  // The `self` flag keeps `me` and `home` out of the offered names, yet the row still serves to
  // look up a client kind by session id: S-B gives `cli`.
  return {parsed(R"({"agent":"builder","workspace":"web","client_kind":"quv-mac","session_id":"S-A"})"),
          parsed(R"({"agent":"me","workspace":"home","client_kind":"cli","session_id":"S-B","self":true})")};
}

// The tail for twoRows(). It brings its own separator, so it can follow a sentence about a fault
// directly or stand as the whole hint.
const std::string reachable = " — 지금 받을 수 있는 주소: agent \"builder\"; workspace \"web\"";
// Takes the place of the name list when no other session is listed: it says that nothing was
// stored and that the message must be sent again once the other session is up.
const std::string nobody = " — 지금 다른 활성 세션이 없다: 보낸 것은 저장되지 않았으니 상대 세션이 켜진 뒤 다시 보낸다";

TEST(DispatchAddressHint, NamesTheFaultAndTheReachableNames) {
  struct Case {
    const char* name;
    std::vector<JSONValue> rows;
    const char* to;
    std::string hint;
  };
  // A name known under the other kind turns the address round: `web` is no agent in the rows but a
  // workspace, so kind `workspace` is offered. `home` gets no such sentence, as it belongs to the
  // self row. Values that cannot be filled in stay placeholders such as `<이름>`, and the workgroup
  // kinds carry no tail.
  const std::vector<Case> cases{
      {"workspace used as agent", twoRows(), R"({"kind":"agent","agent":"web"})",
       " — \"web\"는 agent가 아니라 workspace다: {\"kind\":\"workspace\",\"workspace\":\"web\"}" + reachable},
      {"agent used as workspace", twoRows(), R"({"kind":"workspace","workspace":"builder"})",
       " — \"builder\"는 workspace가 아니라 agent다: {\"kind\":\"agent\",\"agent\":\"builder\"}" + reachable},
      {"unknown agent", twoRows(), R"({"kind":"agent","agent":"ghost"})", reachable},
      {"the sending session's own names are not offered", twoRows(), R"({"kind":"agent","agent":"home"})", reachable},
      {"agent name in another field", twoRows(), R"({"kind":"agent","name":"builder"})",
       " — kind \"agent\"는 이름을 \"agent\" 필드에 둔다: {\"kind\":\"agent\",\"agent\":\"builder\"}" + reachable},
      {"agent field of the wrong type, no name: the first agent", twoRows(), R"({"kind":"agent","agent":7})",
       " — kind \"agent\"는 이름을 \"agent\" 필드에 둔다: {\"kind\":\"agent\",\"agent\":\"builder\"}" + reachable},
      {"no name and no rows", {}, R"({"kind":"agent"})",
       " — kind \"agent\"는 이름을 \"agent\" 필드에 둔다: {\"kind\":\"agent\",\"agent\":\"<이름>\"}" + nobody},
      {"workspace field missing", twoRows(), R"({"kind":"workspace","agent":" x\t"})",
       " — kind \"workspace\"는 이름을 \"workspace\" 필드에 둔다: {\"kind\":\"workspace\",\"workspace\":\"x\"}" +
           reachable},
      {"trimmed kind", twoRows(), R"({"kind":" agent ","agent":"web"})",
       " — \"web\"는 agent가 아니라 workspace다: {\"kind\":\"workspace\",\"workspace\":\"web\"}" + reachable},
      {"session id only: the listed client kind", twoRows(), R"({"kind":"session","session_id":"S-A"})",
       " — kind \"session\"은 client_kind와 session_id를 함께 쓴다: "
       "{\"kind\":\"session\",\"client_kind\":\"quv-mac\",\"session_id\":\"S-A\"}" +
           reachable},
      {"session id of the sending session counts too", twoRows(), R"({"kind":"session","session_id":"S-B"})",
       " — kind \"session\"은 client_kind와 session_id를 함께 쓴다: "
       "{\"kind\":\"session\",\"client_kind\":\"cli\",\"session_id\":\"S-B\"}" +
           reachable},
      {"client kind only is not echoed", twoRows(), R"({"kind":"session","client_kind":"quv-mac"})",
       " — kind \"session\"은 client_kind와 session_id를 함께 쓴다: "
       "{\"kind\":\"session\",\"client_kind\":\"<client_kind>\",\"session_id\":\"<이름>\"}" +
           reachable},
      {"complete session address", twoRows(), R"({"kind":"session","client_kind":"k","session_id":"s"})", reachable},
      {"member without group", twoRows(), R"({"kind":"workgroup_member","alias":"wg-a"})",
       " — kind \"workgroup_member\"는 workgroup_id와 alias를 함께 쓴다: "
       "{\"kind\":\"workgroup_member\",\"workgroup_id\":\"g3\",\"alias\":\"wg-a\"}"},
      {"member without alias or group", twoRows(), R"({"kind":"workgroup_member"})",
       " — kind \"workgroup_member\"는 workgroup_id와 alias를 함께 쓴다: "
       "{\"kind\":\"workgroup_member\",\"workgroup_id\":\"<workgroup_id>\",\"alias\":\"<이름>\"}"},
      {"whole group", twoRows(), R"({"kind":"workgroup","workgroup_id":"g1"})", ""},
      {"address not an object", twoRows(), R"("builder")", reachable},
      {"quotes and controls in names", {parsed(R"({"agent":"a\"b\n"})")}, R"({"kind":"user"})",
       " — 지금 받을 수 있는 주소: agent \"a\\\"b\\n\""},
  };
  // The alias is found in g1 (only as the sending session) and in g3 and g2 (as another member): the last wins.
  const std::vector<Workgroup> groups{{"g1", "wg-a", {{"wg-a", "k", "s", true, ""}}},
                                      {"g2", "", {{"wg-a", "k", "t", false, ""}}},
                                      {"g3", "", {{"wg-b", "k", "u", false, ""}, {"wg-a", "k", "v", false, ""}}},
                                      {"g4", "", {{"wg-b", "k", "w", false, ""}}}};
  for (const Case& c : cases) {
    // The groups matter to the case with an alias and no workgroup_id, where `wg-a` resolves to
    // g3. The cases share one EXPECT, so the name tells which of them failed.
    EXPECT_EQ(DispatchAddressHint::text(c.rows, groups, parsed(c.to)), c.hint) << c.name;
  }
}

TEST(DispatchAddressHint, ListsTwelveSortedNamesOnce) {
  std::vector<JSONValue> rows;
  // Sixteen names with `a` twice make fifteen distinct ones; twelve are listed and 15 - 12 = 3 are
  // counted at the end. The letters come in backwards, so the order of the output must come from
  // sorting, and `é` falls behind `n` into the counted part.
  for (const char* name : {"n", "m", "l", "k", "j", "i", "h", "g", "f", "e", "d", "c", "b", "a", "a", "é"}) {
    rows.push_back(JSONValue(JSONObject{{"agent", name}}));
  }
  rows.push_back(JSONValue(7));  // not an object: skipped
  // Kind `user` brings no sentence about a fault, so the tail is the whole result; with no
  // workspace in the rows, that half of the tail is left out.
  EXPECT_EQ(DispatchAddressHint::text(rows, {}, parsed(R"({"kind":"user"})")),
            " — 지금 받을 수 있는 주소: agent \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", \"i\", \"j\", "
            "\"k\", \"l\" 외 3개(dispatch_sessions)");
}

}  // namespace
}  // namespace quv
