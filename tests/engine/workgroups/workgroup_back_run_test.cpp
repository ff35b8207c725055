// The background-member runner with recording operations and a manual clock: planning, adding, removing and
// cancelling; binding, keeping, rotating, rejoining and ending; confirming with its failures; and the
// operations of one session running on several threads at once.
#include "engine/workgroups/workgroup_back_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "engine/workgroups/back_texts.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using workgroup_back::Member;
using workgroup_back::NewProject;
using workgroup_back::Problem;
using Active = WorkgroupBackRun::Active;
using Started = WorkgroupBackRun::Started;

// The orchestrator session used by most tests. It also names the saved file, members-O.json. Being
// a string_view, it needs the explicit std::string conversion at the calls.
constexpr std::string_view O = "O";

// Operations that record every call and answer from settable state.
struct Rig {
  // Three folders hold a .quv/workflow.json and can take a member; plain has none, so a plan
  // leaves it out with a warning.
  Rig() {
    cwd = (root.path() / "orch").string();
    root.write("orch/api/.quv/workflow.json", "{}");
    root.write("orch/web/.quv/workflow.json", "{}");
    root.write("orch/cli/.quv/workflow.json", "{}");
    root.write("orch/plain/x", "");
  }

  void call(std::string line) {
    std::lock_guard hold(lock);
    calls.push_back(std::move(line));
  }
  std::vector<std::string> takeCalls() {
    std::lock_guard hold(lock);
    // Emptying the log lets a test drop the calls of its setup, so that later counts and order
    // checks cover only the step under test.
    return std::exchange(calls, {});
  }
  std::vector<std::string> notices() {
    std::lock_guard hold(lock);
    return said;
  }
  std::string last() {
    std::lock_guard hold(lock);
    return said.empty() ? "" : said.back();
  }
  std::size_t count(std::string_view prefix) {
    std::lock_guard hold(lock);
    // Matches by prefix, so "makeGroup S-tester" also counts a call logged as "makeGroup
    // S-tester,S-devops".
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
      return c.rfind(prefix, 0) == 0;
    }));
  }

  // The operations capture this rig by pointer and read its fields at call time. A test can
  // therefore change a field after building the runner, and the rig must outlive that runner.
  WorkgroupBackRun::Deps deps() {
    WorkgroupBackRun::Deps d;
    // A notice goes into both logs under one lock: its text into said, and only its session into
    // calls, where it shows the order relative to the other operations.
    d.say = [this](const std::string& session, const std::string& text) {
      std::lock_guard hold(lock);
      said.push_back(text);
      calls.push_back("say " + session);
    };
    d.persona = [this](const std::string&) { return persona; };
    d.cwd = [this](const std::string&) -> std::optional<std::string> {
      if (noFolder) return std::nullopt;
      return cwd;
    };
    d.dispatchReady = [this] {
      call("dispatchReady");
      return ready.load();
    };
    d.trust = [this](const std::string& folder) {
      call("trust " + folder);
      return folder != untrusted;
    };
    d.models = [](const std::string&) { return std::vector<std::string>{"m1"}; };
    d.runs = [this](const std::string& folder) {
      auto it = runs.find(folder);
      return it == runs.end() ? std::vector<std::string>{} : it->second;
    };
    // The log carries the member's name, while failures and session ids go by role: tester is
    // logged as "makeMember tester-0a3f" and gets the session "S-tester".
    d.makeMember = [this](const Member& member) -> std::expected<std::string, Problem> {
      call("makeMember " + member.name);
      if (auto it = startProblems.find(member.role); it != startProblems.end()) return std::unexpected(it->second);
      return "S-" + member.role;
    };
    d.active = [this](const std::string&) -> WorkgroupBackRun::Result<std::vector<Active>> {
      call("active");
      // Called without holding the lock, since the mutex is not recursive and a hook that uses the
      // rig's own helpers would otherwise deadlock.
      if (onActive) onActive();
      std::lock_guard hold(lock);
      return activeList;
    };
    // Returns a different group title from addGroup, so the final notice tells which of the two
    // paths was taken.
    d.makeGroup = [this](const std::string&, const std::vector<Active>& found) -> WorkgroupBackRun::Result<std::string> {
      call("makeGroup " + sessions(found));
      if (groupFails) return std::unexpected(WorkgroupBackRun::Failure{"boom"});
      return std::string("그룹1");
    };
    d.groups = [this](const std::string&) -> WorkgroupBackRun::Result<std::vector<Workgroup>> {
      call("groups");
      return groupList;
    };
    d.addGroup = [this](const std::string&, const std::string& group,
                        const std::vector<Active>& found) -> WorkgroupBackRun::Result<std::string> {
      call("addGroup " + group + " " + sessions(found));
      return std::string("그룹2");
    };
    d.removeMember = [this](const std::string&, const std::string& group,
                            const std::string& alias) -> WorkgroupBackRun::Result<void> {
      call("removeMember " + group + " " + alias);
      return {};
    };
    d.makeProject = [this](const std::string&, const NewProject& project,
                           std::stop_token stop) -> std::optional<std::string> {
      call("makeProject " + project.name);
      if (project.name == hangs) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock hold(m);
        // The predicate is never true, so only a stop request ends this wait. The value then
        // returned equals that of a success, so the runner has to recognise the stop or time limit
        // itself.
        cv.wait(hold, stop, [] { return false; });
        return std::nullopt;
      }
      if (project.name == fails) return std::string("no quota");
      return std::nullopt;
    };
    d.endMember = [this](const std::string& member) { call("endMember " + member); };
    d.alive = [this] { return alive.load(); };
    d.membersDir = root.path() / "wg";
    // Records the wait without waiting, so a full polling period passes at once. The onSleep hook
    // lets a test change state exactly between two polls.
    d.sleep = [this](double seconds, std::stop_token) {
      call("sleep " + std::to_string(static_cast<int>(seconds)));
      if (onSleep) onSleep();
    };
    // A fixed suffix makes member names predictable: tester becomes tester-0a3f.
    d.suffix = [] { return std::string("0a3f"); };
    d.exclude = [this](const std::string&, const std::vector<std::string>& dirs, std::stop_token) {
      // Logs only how many folders were passed; the entries reported back come from the excludes
      // field.
      call("exclude " + std::to_string(dirs.size()));
      return excludes;
    };
    d.clock = clock;
    return d;
  }

  static std::string sessions(const std::vector<Active>& list) {
    std::string out;
    for (const auto& one : list) out += (out.empty() ? "" : ",") + one.sessionID;
    return out;
  }
  // Every member shows up at once.
  void everyoneActive(const std::vector<std::string>& roles) {
    std::lock_guard hold(lock);
    activeList.clear();
    // The session ids follow the same "S-" plus role pattern as makeMember, which is how a started
    // member is matched with its active entry.
    for (const auto& role : roles) activeList.push_back({"quv-mac", "S-" + role, role + "-0a3f"});
  }
  std::filesystem::path membersFile() const { return root.path() / "wg" / "members-O.json"; }

  test::TempDir root;
  std::string cwd;
  std::mutex lock;
  std::vector<std::string> calls;
  std::vector<std::string> said;
  std::string persona = "orchestrator";
  bool noFolder = false;
  std::atomic<bool> ready{true};
  std::atomic<bool> alive{true};
  std::string untrusted;
  std::map<std::string, std::vector<std::string>> runs;
  std::map<std::string, Problem> startProblems;
  std::vector<Active> activeList;
  std::function<void()> onActive;
  std::function<void()> onSleep;
  bool groupFails = false;
  std::vector<Workgroup> groupList;
  std::string hangs;
  std::string fails;
  std::vector<std::string> excludes;
  // Time moves only when a test moves it, so no time limit runs out by itself.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(ManualClock::Sleeps::wait);
};

Workgroup group(std::string id, std::vector<WorkgroupMember> members = {}) {
  Workgroup g;
  g.id = std::move(id);
  g.myAlias = "orchestrator-1";
  g.members = std::move(members);
  return g;
}
WorkgroupMember member(std::string alias, std::string session) {
  WorkgroupMember m;
  m.alias = std::move(alias);
  m.clientKind = "quv-mac";
  m.sessionID = std::move(session);
  return m;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(WorkgroupBackPlanner, PlanRefusals) {
  Rig rig;
  WorkgroupBackRun run(rig.deps());
  ASSERT_TRUE(run.plan(std::string(O), "tester=./api").ok);
  // With one argument, plan only returns the waiting plan; with a text it tries to make a new one.
  // The copy taken here is compared below to show that refusals leave the waiting plan untouched.
  const auto earlier = run.plan(std::string(O));

  rig.persona = "";
  EXPECT_FALSE(run.plan(std::string(O), "tester=./web").ok);
  EXPECT_EQ(rig.last(), "워크그룹: " + std::string("이 세션에는 담당(페르소나)이 없습니다 — /persona <이름>으로 정합니다"
                                                 "(/persona로 목록). 정하기 전까지 그룹 요청은 받은 요청에 남습니다"));
  EXPECT_EQ(run.plan(std::string(O)), earlier);
  rig.persona = "orchestrator";

  struct Case {
    std::string text;
    std::string notice;
  };
  // Covers an option without members, blank text (which lists the candidate folders), members
  // whose folders are all unusable, an unknown option, and a model outside the table, which holds
  // only m1.
  const std::vector<Case> cases = {
      {"--yes", "워크그룹: --yes에는 담당이 필요합니다: /workgroup create --back --yes <담당>=<폴더>[@<모델>] …"},
      {"  ", workgroup_back::candidatesText(rig.cwd)},
      {"tester=./plain devops=./none",
       "워크그룹: 시작할 담당이 없습니다 — tester: " + *workgroup_back::checkDir(rig.cwd + "/plain") + "; devops: " +
           rig.cwd + "/none는 폴더가 아닙니다"},
      {"--bad", "워크그룹: 모르는 옵션 --bad (--yes, --host, --group, --personal, --new-group, --session-agent)"},
      {"tester=./api@zz", "워크그룹: tester: 모델 표에 \"zz\"가 없습니다 (/model로 봅니다)"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(run.plan(std::string(O), c.text).ok) << c.text;
    EXPECT_EQ(rig.last(), c.notice) << c.text;
  }
  rig.ready = false;
  run.plan(std::string(O), "tester=./api");
  EXPECT_EQ(rig.last(),
            "워크그룹: quv-dispatch 서버가 없습니다. 설정의 MCP 탭에서 \"dispatch\": true인 서버를 추가하고 로그인하세요");
  rig.ready = true;
  rig.noFolder = true;
  run.plan(std::string(O), "tester=./api");
  EXPECT_EQ(rig.last(), "워크그룹: 세션의 폴더를 알 수 없습니다");
  // None of the refusals above, including the missing server and the unknown folder, replaced or
  // dropped the first plan.
  EXPECT_EQ(run.plan(std::string(O)), earlier);
}

TEST(WorkgroupBackPlanner, PlanTextWarningsAndYes) {
  Rig rig;
  rig.runs[rig.cwd + "/api"] = {"hook a", "mcp b"};
  WorkgroupBackRun run(rig.deps());
  // One usable member is enough for the plan to succeed: api is planned, while plain has no
  // workflow file and moves to the skipped list.
  const auto planned = run.plan(std::string(O), "tester=./api devops=./plain");
  EXPECT_TRUE(planned.ok);
  EXPECT_FALSE(planned.yes);
  const std::string shown = rig.last();
  EXPECT_TRUE(contains(shown, "\n  신뢰하면 이 폴더들의 .quv/ 설정도 사용자 권한으로 실행됩니다 — tester: hook a · tester: "
                              "mcp b\n  이 세션이 끝나거나"));
  EXPECT_TRUE(contains(shown, "\n  ⚠ 뺀 담당(폴더를 고친 뒤 /workgroup add로 넣습니다): devops: "));
  EXPECT_TRUE(contains(shown, "/workgroup confirm으로 시작"));
  auto plan = run.plan(std::string(O));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->members, (std::vector<Member>{{"tester", rig.cwd + "/api", "tester-0a3f", ""}}));
  EXPECT_EQ(plan->skipped.size(), 1u);

  // With --yes the plan lacks its confirm line and create goes on at once.
  rig.everyoneActive({"tester"});
  run.create(std::string(O), "--yes tester=./api");
  const auto notices = rig.notices();
  // Searched from the end, because the first plan left a notice with the same opening; a forward
  // search would find that older text, which does contain the confirm line.
  auto planText = std::find_if(notices.rbegin(), notices.rend(), [](const std::string& n) {
    return n.rfind("워크그룹: 다음 담당을", 0) == 0;
  });
  ASSERT_NE(planText, notices.rend());
  EXPECT_TRUE(contains(*planText, "신뢰하면"));
  EXPECT_FALSE(contains(*planText, "/workgroup confirm으로 시작"));
  EXPECT_EQ(run.running(std::string(O)), std::vector<std::string>{"S-tester"});
  // Going on at once uses up the plan, so a later confirm can't start the same members twice.
  EXPECT_FALSE(run.hasPlan(std::string(O)));
}

TEST(WorkgroupBackPlanner, AddPicksAGroup) {
  Rig rig;
  WorkgroupBackRun run(rig.deps());
  rig.groupList = {group("G1")};
  // A first word made only of digits is taken as the group number. With a single group, 2 is out
  // of range, and the refusal leaves no plan.
  run.add(std::string(O), "2 tester=./api");
  EXPECT_EQ(rig.last(), "워크그룹: 워크그룹 \"2\"이 없습니다 (1부터 1까지)");
  EXPECT_FALSE(run.hasPlan(std::string(O)));
  // With exactly one group the number may be left out.
  run.add(std::string(O), "tester=./api");
  EXPECT_EQ(run.plan(std::string(O))->addTo, "G1");
  rig.groupList = {group("G1"), group("G2")};
  run.add(std::string(O), "tester=./web");
  EXPECT_EQ(rig.last(), "워크그룹: 이 세션은 워크그룹 2개에 있습니다. 번호를 주세요 (/workgroup이 보여 줍니다)");
  run.add(std::string(O), "  2   tester=./web ");
  // Spaces around the number and the member text are ignored, and number 2 selects the second
  // group of the list, since numbering starts at 1.
  EXPECT_EQ(run.plan(std::string(O))->addTo, "G2");
  EXPECT_EQ(run.plan(std::string(O))->members.front().dir, rig.cwd + "/web");
  // A first word that is not all digits is member text.
  run.add(std::string(O), "2x tester=./web");
  EXPECT_EQ(rig.last(), "워크그룹: 이 세션은 워크그룹 2개에 있습니다. 번호를 주세요 (/workgroup이 보여 줍니다)");

  struct Case {
    std::size_t groups;
    std::string number;
    std::string result;
  };
  // An empty number works only with exactly one group. "+2" is read as 2, while zero, negative,
  // too large and overflowing numbers get the same range message, which repeats the number as
  // typed.
  const std::vector<Case> cases = {
      {0, "", "이 세션은 워크그룹에 없습니다 · /workgroup에서 묶을 수 있습니다"},
      {1, "", "G1"},
      {3, "+2", "G2"},
      {3, "0", "워크그룹 \"0\"이 없습니다 (1부터 3까지)"},
      {3, "-1", "워크그룹 \"-1\"이 없습니다 (1부터 3까지)"},
      {3, "4", "워크그룹 \"4\"이 없습니다 (1부터 3까지)"},
      {3, "99999999999999999999", "워크그룹 \"99999999999999999999\"이 없습니다 (1부터 3까지)"},
  };
  for (const Case& c : cases) {
    std::vector<Workgroup> groups;
    for (std::size_t i = 1; i <= c.groups; ++i) groups.push_back(group("G" + std::to_string(i)));
    auto picked = WorkgroupBackRun::pickGroup(groups, c.number);
    EXPECT_EQ(picked ? picked->id : picked.error().text, c.result) << c.number;
  }
}

TEST(WorkgroupBackPlanner, RemoveAndCancel) {
  Rig rig;
  WorkgroupBackRun run(rig.deps());
  run.remove(std::string(O), "a b");
  EXPECT_EQ(rig.last(), "워크그룹: /workgroup remove <별칭> (/workgroup이 별칭을 보여 줍니다)");
  run.remove(std::string(O), " \t");
  // Neither two words nor mere blanks reach the group query; both are refused from the text alone.
  EXPECT_EQ(rig.count("groups"), 0u);

  // adopt takes over members that already have sessions, without starting them, and writes them to
  // the members file.
  run.adopt(std::string(O), {{{"tester", "/w/t", "tester-1", ""}, "S-t"}, {{"devops", "/w/d", "devops-1", ""}, "S-d"}});
  rig.groupList = {group("G1", {member("tester-1", "S-t"), member("dup", "X")}), group("G2", {member("dup", "Y")})};
  run.remove(std::string(O), "nobody");
  EXPECT_EQ(rig.last(), "워크그룹: 이 세션의 워크그룹에 nobody 멤버가 없습니다 (/workgroup이 보여 줍니다)");
  // The alias exists in both groups with different sessions, so the request is refused as
  // ambiguous rather than taking the first match.
  run.remove(std::string(O), "dup");
  EXPECT_EQ(rig.last(), "워크그룹: dup는 워크그룹 여러 곳에 있습니다");
  rig.takeCalls();
  run.remove(std::string(O), " tester-1 ");
  EXPECT_EQ(rig.last(), "워크그룹: tester-1을 워크그룹에서 뺐습니다 — 이 세션이 띄운 백그라운드 담당이라 그 quv도 끝냈습니다");
  // The member leaves the group before its process is ended, and the notice comes last. Ending it
  // is part of this only because S-t is in this session's own list.
  EXPECT_EQ(rig.takeCalls(), (std::vector<std::string>{"dispatchReady", "groups", "removeMember G1 tester-1",
                                                       "endMember S-t", "say O"}));
  EXPECT_EQ(run.running(std::string(O)), std::vector<std::string>{"S-d"});
  // The saved list shrinks along with the one in memory, so the removed member is not restored
  // from it later.
  EXPECT_EQ(workgroup_back::loadMembers(rig.root.path() / "wg", O).value().size(), 1u);

  run.cancel(std::string(O));
  EXPECT_EQ(rig.last(), "워크그룹: 버릴 계획이 없습니다");
  run.plan(std::string(O), "tester=./api");
  run.cancel(std::string(O));
  EXPECT_EQ(rig.last(), "워크그룹: 계획을 버렸습니다");
  run.cancel(std::string(O));
  EXPECT_EQ(rig.last(), "워크그룹: 버릴 계획이 없습니다");
  EXPECT_TRUE(run.running("unknown").empty());
  EXPECT_TRUE(run.kept("unknown").empty());
}

// A started member list of O: tester and devops.
void startTwo(WorkgroupBackRun& run) {
  run.adopt(std::string(O), {{{"tester", "/w/t", "tester-0a3f", ""}, "S-tester"},
                             {{"devops", "/w/d", "devops-0a3f", ""}, "S-devops"}});
}
// Mirrors the members that startTwo adopts. bind receives this list as what was started, but it
// groups only those the runner still holds, as the tests with a stop or remove during the wait
// show.
const std::vector<Started> kTwo = {{{"tester", "/w/t", "tester-0a3f", ""}, "S-tester"},
                                   {{"devops", "/w/d", "devops-0a3f", ""}, "S-devops"}};

TEST(WorkgroupBackBind, OneOfTwoShowsUp) {
  Rig rig;
  WorkgroupBackRun run(rig.deps());
  startTwo(run);
  rig.everyoneActive({"tester"});
  rig.takeCalls();
  run.bind(std::string(O), kTwo, {"note a"}, std::nullopt);
  EXPECT_EQ(rig.last(),
            "워크그룹: 그룹1을 만들었습니다 — 백그라운드 담당 1명 · /workgroup send로 보냅니다 · /workgroup end로 "
            "담당을 끝냅니다\n  그룹에 없는 담당: devops(quv-dispatch에 나타나지 않았습니다)\n  note a");
  // bind polls once at the start and again after each of the 90 one-second waits, giving 91 polls.
  // It uses the whole period here because devops never appears, then groups those it did find.
  EXPECT_EQ(rig.count("active"), 91u);
  EXPECT_EQ(rig.count("sleep 1"), 90u);
  EXPECT_EQ(rig.count("makeGroup S-tester"), 1u);
}

TEST(WorkgroupBackBind, JoinsAnExistingGroup) {
  Rig rig;
  WorkgroupBackRun run(rig.deps());
  startTwo(run);
  rig.everyoneActive({"tester", "devops"});
  rig.takeCalls();
  run.bind(std::string(O), kTwo, {}, std::string("G7"));
  // Both members are there on the first poll, so there is no wait, and the given group id leads to
  // addGroup instead of makeGroup.
  EXPECT_EQ(rig.takeCalls(), (std::vector<std::string>{"active", "addGroup G7 S-tester,S-devops", "say O"}));
  EXPECT_EQ(rig.last(), "워크그룹: 그룹2에 백그라운드 담당 2명을 더했습니다 · /workgroup send로 보냅니다 · /workgroup "
                        "end로 담당을 끝냅니다");
  // A failed grouping is reported with the reason from the operation.
  rig.groupFails = true;
  run.bind(std::string(O), kTwo, {}, std::nullopt);
  EXPECT_EQ(rig.last(), "워크그룹: 묶지 못했습니다: boom");
}

TEST(WorkgroupBackBind, NobodyShowsUp) {
  Rig rig;
  WorkgroupBackRun run(rig.deps());
  startTwo(run);
  // Adopting has just written this file. Deleting it here means that its absence after bind proves
  // bind did not write it again.
  std::filesystem::remove(rig.membersFile());
  run.bind(std::string(O), kTwo, {}, std::nullopt);
  EXPECT_EQ(rig.last(), "워크그룹: 담당이 quv-dispatch에 나타나지 않았습니다: tester(quv-dispatch에 나타나지 "
                        "않았습니다); devops(quv-dispatch에 나타나지 않았습니다)");
  EXPECT_FALSE(std::filesystem::exists(rig.membersFile()));  // bind kept nothing
  // Not appearing in time does not end a member: both stay in the running list and can still be
  // ended later.
  EXPECT_EQ(run.running(std::string(O)).size(), 2u);
}

TEST(WorkgroupBackBind, EndsSilently) {
  Rig rig;
  WorkgroupBackRun run(rig.deps());
  startTwo(run);
  // Every member ended during the wait.
  rig.onSleep = [&] { run.stop(std::string(O)); };
  const auto before = rig.notices().size();
  run.bind(std::string(O), kTwo, {}, std::nullopt);
  EXPECT_EQ(rig.notices().size(), before);
  // One poll before the wait and one after it; then bind finds that none of its members is left
  // and returns without a notice.
  EXPECT_EQ(rig.count("active"), 2u);
  // The app quitting.
  startTwo(run);
  rig.onSleep = [&] { rig.alive = false; };
  rig.takeCalls();
  run.bind(std::string(O), kTwo, {}, std::nullopt);
  // The log was emptied before this bind, so these are again one poll before the wait and one
  // after it, where bind sees that the app is quitting.
  EXPECT_EQ(rig.count("active"), 2u);
  EXPECT_EQ(rig.count("say"), 0u);
}

// A remove from another thread between two polls keeps that member out of the group.
TEST(WorkgroupBackBind, RemovedWhileWaiting) {
  Rig rig;
  auto deps = rig.deps();
  deps.sleep = {};  // the default: a sleep on the manual clock
  WorkgroupBackRun run(std::move(deps));
  startTwo(run);
  rig.groupList = {group("G0", {member("devops-0a3f", "S-devops")})};
  std::thread binding([&] { run.bind(std::string(O), kTwo, {}, std::nullopt); });
  // Waits until the binding thread is asleep on the clock. Its first poll has then already seen
  // nobody, so the removal is certain to fall between two polls.
  ASSERT_TRUE(rig.clock->waitForSleeps(1));
  run.remove(std::string(O), "devops-0a3f");
  // Both sessions are reported as active before time moves on, so only the removal can keep devops
  // out of the group.
  rig.everyoneActive({"tester", "devops"});
  rig.clock->advance(1s);
  binding.join();
  EXPECT_EQ(rig.count("makeGroup S-tester"), 1u);
  // Needed beside the check above, whose prefix would also match a call that groups both members.
  EXPECT_EQ(rig.count("makeGroup S-tester,S-devops"), 0u);
  EXPECT_TRUE(contains(rig.last(), "백그라운드 담당 1명"));
}

TEST(WorkgroupBackMembersLife, StopEndAdoptRotate) {
  Rig rig;
  WorkgroupBackRun run(rig.deps());
  // stop returns the number of members it ended and stays silent with none, while end reports that
  // there are none.
  EXPECT_EQ(run.stop(std::string(O)), 0);
  run.end(std::string(O));
  EXPECT_EQ(rig.last(), "워크그룹: 이 세션의 백그라운드 담당이 없습니다");
  EXPECT_EQ(rig.count("endMember"), 0u);

  run.adopt(std::string(O), {});
  EXPECT_FALSE(std::filesystem::exists(rig.membersFile()));
  startTwo(run);
  // A second adopt adds to the list instead of replacing it; the end below then ends all three
  // members in the order they were adopted.
  run.adopt(std::string(O), {{{"planner", "/w/p", "planner-1", ""}, "S-planner"}});
  EXPECT_TRUE(std::filesystem::exists(rig.membersFile()));
  rig.takeCalls();
  run.end(std::string(O));
  EXPECT_EQ(rig.takeCalls(), (std::vector<std::string>{"endMember S-tester", "endMember S-devops",
                                                       "endMember S-planner", "say O"}));
  EXPECT_EQ(rig.last(), "워크그룹: 백그라운드 담당 3명을 끝냈습니다");
  EXPECT_FALSE(std::filesystem::exists(rig.membersFile()));

  // An unchanged id or an empty old id is no rotation, so no orchestrator is returned.
  EXPECT_TRUE(run.rotated("A", "A").empty());
  EXPECT_TRUE(run.rotated("", "B").empty());
  startTwo(run);
  // When the orchestrator's own id changes, its list and its file move to the new id. The result
  // names the orchestrators whose lists are affected.
  EXPECT_EQ(run.rotated(std::string(O), "O2"), std::vector<std::string>{"O2"});
  EXPECT_FALSE(std::filesystem::exists(rig.membersFile()));
  EXPECT_EQ(workgroup_back::loadMembers(rig.root.path() / "wg", "O2").value().size(), 2u);
  run.adopt("O1", {{{"devops", "/w/d", "devops-0a3f", ""}, "S-devops"}});
  // A member's id change is applied in each list that holds it, here both O1 and O2, and the saved
  // resume id changes too. Otherwise a later restart would resume the old session.
  EXPECT_EQ(run.rotated("S-devops", "S-devops2"), (std::vector<std::string>{"O1", "O2"}));
  EXPECT_EQ(run.running("O1"), std::vector<std::string>{"S-devops2"});
  EXPECT_EQ(run.running("O2"), (std::vector<std::string>{"S-tester", "S-devops2"}));
  EXPECT_EQ(workgroup_back::loadMembers(rig.root.path() / "wg", "O1").value().front().resume, "S-devops2");

  // stopAll with only a waiting plan drops it and ends nothing more.
  WorkgroupBackRun planned(rig.deps());
  planned.plan(std::string(O), "tester=./api");
  rig.takeCalls();
  planned.stopAll();
  EXPECT_FALSE(planned.hasPlan(std::string(O)));
  EXPECT_EQ(rig.count("endMember"), 0u);
  run.stopAll();
  // One member under O1 and two under O2 make three. S-devops2 stands in both lists and is ended
  // once for each.
  EXPECT_EQ(rig.count("endMember"), 3u);
  EXPECT_TRUE(run.orchestrators().empty());
}

TEST(WorkgroupBackMembersLife, Rejoin) {
  Rig rig;
  WorkgroupBackRun run(rig.deps());
  // Without members of its own, the session has nothing to put back, and the result is empty.
  EXPECT_TRUE(run.rejoin(std::string(O)).empty());
  startTwo(run);
  rig.everyoneActive({"tester", "devops"});
  // One group: every seen member outside a group goes back in.
  rig.groupList = {group("G1", {member("x", "S-other")})};
  // The result and the notice name roles, while the group call uses session ids.
  EXPECT_EQ(run.rejoin(std::string(O)), (std::vector<std::string>{"tester", "devops"}));
  EXPECT_EQ(rig.last(), "워크그룹: 압축으로 그룹에서 빠졌던 담당을 새 세션으로 다시 넣었습니다: tester, devops");
  EXPECT_EQ(rig.count("addGroup G1 S-tester,S-devops"), 1u);
  // Two groups, the grouped members all in one: that one.
  rig.groupList = {group("G1"), group("G2", {member("tester-0a3f", "S-tester")})};
  // With several groups, the one already holding tester is taken as the members' group, and only
  // the missing devops is added.
  EXPECT_EQ(run.rejoin(std::string(O)), std::vector<std::string>{"devops"});
  EXPECT_EQ(rig.count("addGroup G2 S-devops"), 1u);
  // Spread over both: nothing.
  rig.groupList = {group("G1", {member("devops-0a3f", "S-devops")}), group("G2", {member("tester-0a3f", "S-tester")})};
  EXPECT_TRUE(run.rejoin(std::string(O)).empty());
  // Without a dispatch server nothing is rejoined, even though a single group would make the
  // choice clear.
  rig.ready = false;
  rig.groupList = {group("G1")};
  EXPECT_TRUE(run.rejoin(std::string(O)).empty());
}

TEST(WorkgroupBackConfirm, StartsBindsAndKeeps) {
  Rig rig;
  rig.excludes = {"/api/", "/web/"};
  WorkgroupBackRun run(rig.deps());
  run.confirm(std::string(O));
  EXPECT_EQ(rig.last(), "워크그룹: 확인할 계획이 없습니다 — 먼저 /workgroup create --back");
  // planner points to the folder without a workflow file, so it is skipped: the plan still
  // succeeds, two members start, and the final notice repeats the warning.
  ASSERT_TRUE(run.plan(std::string(O), "tester=./api devops=./web planner=./plain").ok);
  rig.everyoneActive({"tester", "devops"});
  rig.takeCalls();
  run.confirm(std::string(O));
  const std::string api = rig.cwd + "/api";
  const std::string web = rig.cwd + "/web";
  // The order matters: the server is checked first, both folders are trusted before any member
  // starts, and the ignore entries are written before the starts too. Grouping follows only once
  // the members are seen as active.
  EXPECT_EQ(rig.takeCalls(),
            (std::vector<std::string>{"dispatchReady", "trust " + api, "trust " + web, "exclude 2", "makeMember tester-0a3f",
                                      "makeMember devops-0a3f", "say O", "active", "makeGroup S-tester,S-devops", "say O"}));
  EXPECT_EQ(rig.notices()[rig.notices().size() - 2], "워크그룹: 담당 2명을 시작하는 중…");
  EXPECT_TRUE(contains(rig.last(), "\n  ⚠ 뺀 담당(폴더를 고친 뒤 /workgroup add로 넣습니다): planner: "));
  EXPECT_TRUE(contains(rig.last(), "\n  이 폴더의 저장소가 이제 /api/ /web/를 무시합니다(.git/info/exclude)"));
  EXPECT_EQ(workgroup_back::loadMembers(rig.root.path() / "wg", O).value().size(), 2u);
  run.confirm(std::string(O));
  // The first confirm used up the plan, so repeating it can't start the members again.
  EXPECT_EQ(rig.last(), "워크그룹: 확인할 계획이 없습니다 — 먼저 /workgroup create --back");
}

TEST(WorkgroupBackConfirm, Failures) {
  Rig rig;
  WorkgroupBackRun run(rig.deps());
  // The second member fails: the first is ended, nothing is kept.
  rig.startProblems["devops"] = Problem{"no room"};
  run.plan(std::string(O), "tester=./api devops=./web");
  rig.takeCalls();
  run.confirm(std::string(O));
  EXPECT_EQ(rig.last(), "워크그룹: devops 시작 실패: no room");
  // Starting is all or nothing for real errors: when devops fails, the tester that had already
  // started is ended again.
  EXPECT_EQ(rig.count("endMember S-tester"), 1u);
  EXPECT_TRUE(run.running(std::string(O)).empty());

  // Every folder busy: one notice, no keep and no bind.
  rig.startProblems = {{"tester", Problem{"x", true}}, {"devops", Problem{"y", true}}};
  // The true in the second field of these problems marks a folder where another member already
  // runs. Unlike a plain failure, it skips that member instead of undoing the whole start.
  run.plan(std::string(O), "tester=./api devops=./web");
  rig.takeCalls();
  run.confirm(std::string(O));
  EXPECT_EQ(rig.last(), "워크그룹: 시작하지 않음: 다른 quv 담당이 이미 tester (" + rig.cwd + "/api), devops (" + rig.cwd +
                            "/web)의 폴더에서 돌고 있습니다 — 둘째는 시작하지 않았습니다. 그 quv(또는 그 오케스트레이터의 "
                            "/workgroup end)를 끝낸 뒤 /workgroup add로 다시 넣으세요");
  // With nobody started there is nobody to wait for, so not even one poll is made.
  EXPECT_EQ(rig.count("active"), 0u);
  EXPECT_FALSE(std::filesystem::exists(rig.membersFile()));

  // One started, one busy: the busy line closes the notes.
  rig.startProblems = {{"devops", Problem{"y", true}}};
  rig.everyoneActive({"tester"});
  run.plan(std::string(O), "tester=./api devops=./web");
  run.confirm(std::string(O));
  EXPECT_TRUE(contains(rig.last(), "백그라운드 담당 1명"));
  // The leading line break shows that the busy member is a note under the success message, not a
  // message of its own.
  EXPECT_TRUE(contains(rig.last(), "\n  시작하지 않음: 다른 quv 담당이 이미 devops ("));

  // A folder that cannot be trusted.
  rig.untrusted = rig.cwd + "/web";
  run.plan(std::string(O), "planner=./cli devops=./web");
  rig.takeCalls();
  run.confirm(std::string(O));
  EXPECT_EQ(rig.last(), "워크그룹: " + rig.cwd + "/web는 신뢰 폴더로 기록할 수 없는 폴더입니다(홈 폴더나 루트)");
  // planner's own folder was accepted, yet it did not start either: trust is settled for the whole
  // plan before the first start.
  EXPECT_EQ(rig.count("makeMember"), 0u);

  rig.untrusted.clear();
  run.plan(std::string(O), "planner=./cli");
  // The server was there at planning time and is gone at confirmation, so confirm has to check
  // again. The plan is used up even though nothing started.
  rig.ready = false;
  run.confirm(std::string(O));
  EXPECT_EQ(rig.last(), "워크그룹: quv-dispatch 서버가 없어졌습니다");
  EXPECT_FALSE(run.hasPlan(std::string(O)));
}

TEST(WorkgroupBackConfirm, NewProjects) {
  Rig rig;
  rig.fails = "y";
  WorkgroupBackRun run(rig.deps());
  ASSERT_TRUE(run.plan(std::string(O), "--group team tester=new:x devops=new:y").ok);
  rig.takeCalls();
  run.confirm(std::string(O));
  const auto notices = rig.notices();
  // Six notices: the plan, the overall start of project making, the start and success of x, the
  // start of y, and its failure.
  ASSERT_EQ(notices.size(), 6u) << ::testing::PrintToString(notices);
  EXPECT_EQ(notices[notices.size() - 5], "워크그룹: 새 프로젝트 2개를 만드는 중…");
  EXPECT_EQ(notices[notices.size() - 4], "워크그룹: 새 프로젝트 1/2 team/x 만드는 중 — tester…");
  EXPECT_EQ(notices[notices.size() - 3], "워크그룹: team/x를 만들었습니다 (1/2)");
  // A failed project stops the confirmation before any member starts. Projects already made are
  // kept and named, so the user knows what exists.
  EXPECT_EQ(rig.last(), "워크그룹: devops의 team/y 만들기 실패: no quota\n  담당은 시작하지 않았습니다 · 이미 만든 것(지우지 "
                        "않음): team/x");
  EXPECT_EQ(rig.count("trust"), 0u);

  // A project that never answers, under a short limit.
  auto deps = rig.deps();
  deps.projectTimeout = 0.05;
  // The rig's manual clock moves only by hand, so a limit of 0.05 seconds would not run out on it;
  // this case needs the real clock.
  deps.clock = Clock::systemShared();
  rig.hangs = "z";
  WorkgroupBackRun slow(std::move(deps));
  ASSERT_TRUE(slow.plan(std::string(O), "--personal tester=new:z").ok);
  slow.confirm(std::string(O));
  // The limit is shown rounded to whole seconds, so 0.05 appears as zero seconds; calling duration
  // keeps the two texts in step.
  EXPECT_EQ(rig.last(), "워크그룹: tester의 ~/z 만들기 실패: " + WorkgroupBackRun::duration(0.05) +
                            " 안에 결과가 없어 멈췄습니다\n  담당은 시작하지 않았습니다");
  EXPECT_EQ(rig.count("makeMember"), 0u);

  // Without the workflow pack no plan can ask for a new project.
  auto noPack = rig.deps();
  // An empty function stands for a build that can't make projects, and the refusal comes already
  // at planning.
  noPack.makeProject = {};
  WorkgroupBackRun packless(std::move(noPack));
  EXPECT_FALSE(packless.plan(std::string(O), "--personal tester=new:q").ok);
  EXPECT_TRUE(contains(rig.last(), "새 프로젝트는 워크플로우 팩이 있는 빌드에서만 만듭니다"));
}

// A confirmation stopped while its project is being made (the app quitting) starts nothing.
TEST(WorkgroupBackConfirm, StoppedStartsNothing) {
  Rig rig;
  rig.hangs = "z";
  WorkgroupBackRun run(rig.deps());
  // devops needs no new project, but it must not start either, because project making comes before
  // the starts for the whole plan.
  ASSERT_TRUE(run.plan(std::string(O), "--personal tester=new:z devops=./api").ok);
  std::stop_source quit;
  std::thread confirming([&] { run.confirm(std::string(O), quit.get_token()); });
  while (rig.count("makeProject") == 0) sleepFor(1ms, {});
  // The loop above has seen makeProject begin, so the stop arrives while the project is being made
  // and not before the confirmation got there.
  quit.request_stop();
  confirming.join();
  // A stop from outside is worded as a cancellation, which sets it apart from the time limit's
  // message.
  EXPECT_EQ(rig.last(), "워크그룹: tester의 ~/z 만들기 실패: 취소되어 멈췄습니다\n  담당은 시작하지 않았습니다");
  EXPECT_EQ(rig.count("trust"), 0u);
  EXPECT_EQ(rig.count("makeMember"), 0u);
  EXPECT_TRUE(run.running(std::string(O)).empty());
}

TEST(WorkgroupBackConfirm, TwoAtOnceFindOnePlan) {
  Rig rig;
  rig.everyoneActive({"tester"});
  WorkgroupBackRun run(rig.deps());
  // Repeated because a race between the two confirmations may not show in a single round.
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(run.plan(std::string(O), "tester=./api").ok);
    std::thread a([&] { run.confirm(std::string(O)); });
    std::thread b([&] { run.confirm(std::string(O)); });
    a.join();
    b.join();
    // Ends the member started in this round, so the running list is empty again before the next
    // plan.
    run.stop(std::string(O));
  }
  const auto notices = rig.notices();
  // One confirmation in each round must find the plan already taken. If looking it up and removing
  // it were separate steps, both threads could get it and makeMember would be called more than 20
  // times.
  EXPECT_EQ(std::count(notices.begin(), notices.end(), "워크그룹: 확인할 계획이 없습니다 — 먼저 /workgroup create --back"),
            20);
  EXPECT_EQ(rig.count("makeMember"), 20u);
}

TEST(WorkgroupBackConfirm, Duration) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Only an exact, non-zero multiple of 60 is shown in minutes: 120 gives 2 minutes, 61 stays in
  // seconds. The test is made before rounding, so 59.5 becomes 60 seconds and not 1 minute.
  for (const Case& c : std::vector<Case>{{600, "10분"}, {120, "2분"}, {60, "1분"}, {61, "61초"}, {90, "90초"},
                                         {59.5, "60초"}, {0.4, "0초"}, {0, "0초"}}) {
    EXPECT_EQ(WorkgroupBackRun::duration(c.seconds), c.text) << c.seconds;
  }
  EXPECT_EQ(WorkgroupBackRun::within(1, [](std::stop_token) { return std::optional<std::string>("r"); }), "r");
  // An empty result from the work passes through unchanged and means success; text means a
  // failure.
  EXPECT_EQ(WorkgroupBackRun::within(1, [](std::stop_token) { return std::optional<std::string>(); }), std::nullopt);
  ManualClock clock(ManualClock::Sleeps::pass);
  auto waits = [](std::stop_token stop) -> std::optional<std::string> {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock hold(m);
    // This work returns only after its stop token is triggered, so within has to request the stop
    // when the limit is reached.
    cv.wait(hold, stop, [] { return false; });
    return std::nullopt;
  };
  // Nobody advances this clock, yet the 600-second limit runs out without a real wait. The work
  // itself returns an empty result after the stop, so the message has to come from within.
  EXPECT_EQ(WorkgroupBackRun::within(600, waits, {}, clock), "10분 안에 결과가 없어 멈췄습니다");
}

}  // namespace
}  // namespace quv
