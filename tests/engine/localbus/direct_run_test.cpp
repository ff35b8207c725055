/*
 * Pins down when a request from the bus may run directly in a session, and how often. A base
 * request that earns a run is altered in one field, wrapped in a WakeInfo and judged against the
 * fixed session kHere, so a changed verdict comes from that field. Further tests cover how a
 * sender is named, which kind and state are accepted, and how the limiter's sliding window frees
 * places. The limiter takes its times as arguments, so no test sleeps.
 */
#include "engine/localbus/direct_run.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

using namespace std::chrono_literals;
using Verdict = direct_run::Verdict;

// The session doing the judging. It equals the "to" of the base request in client kind and session
// id; the table shows that one matching half alone gives show.
const BusSessionRef kHere{"quv-mac", "s1"};

// A sealed request to a session from another session; each case changes one part of it.
JSONValue sealedRequest() {
  return JSONObject{{"id", "m"},
                    {"kind", "request"},
                    {"to", JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}, {"session_id", "s1"}}},
                    {"from", JSONObject{{"client_kind", "quv-cli"}, {"session_id", "s2"}}},
                    {"enc", JSONObject{{"suite", "quv-e2e-1"}, {"sender_device", "d"}, {"ct_sha256", "h"}}}};
}

// Replaces the whole top-level value under key, so an envelope given as {"sender_device": "d"}
// also loses its suite. Passing no value removes the key, which is a different case from a JSON
// null.
WakeInfo wakeWith(const char* key, std::optional<JSONValue> value) {
  JSONValue message = sealedRequest();
  if (value) {
    (*message.asObject())[key] = *value;
  } else {
    message.asObject()->erase(key);
  }
  return WakeInfo::of(message, "m");
}

TEST(DirectRun, Verdicts) {
  struct Case {
    const char* what;
    WakeInfo wake;
    Verdict verdict;
  };
  const JSONValue self = JSONObject{{"client_kind", "quv-mac"}, {"session_id", "s1"}};
  // A missing or unusable suite yields unsignedRequest when another session addressed the request
  // here. With a wrong address, or with this session as its sender, the same unsealed message is
  // merely shown.
  const Case cases[] = {
      {"sealed, from another session", wakeWith("kind", JSONValue("request")), Verdict::run},
      {"envelope without a suite", wakeWith("enc", JSONObject{{"sender_device", "d"}}), Verdict::unsignedRequest},
      {"null suite", wakeWith("enc", JSONObject{{"suite", nullptr}}), Verdict::unsignedRequest},
      {"empty suite", wakeWith("enc", JSONObject{{"suite", ""}}), Verdict::unsignedRequest},
      {"suite not a string", wakeWith("enc", JSONObject{{"suite", 1}}), Verdict::unsignedRequest},
      {"no envelope", wakeWith("enc", std::nullopt), Verdict::unsignedRequest},
      {"envelope not an object", wakeWith("enc", JSONValue("sealed")), Verdict::unsignedRequest},
      {"from itself, sealed", wakeWith("from", self), Verdict::show},
      {"same id, other kind", wakeWith("from", JSONObject{{"client_kind", "quv-cli"}, {"session_id", "s1"}}),
       Verdict::run},
      {"a reply", wakeWith("kind", JSONValue("reply")), Verdict::show},
      {"no kind", wakeWith("kind", std::nullopt), Verdict::show},
      {"to an agent", wakeWith("to", JSONObject{{"kind", "agent"}}), Verdict::show},
      {"to a workspace", wakeWith("to", JSONObject{{"kind", "workspace"}}), Verdict::show},
      {"to a user", wakeWith("to", JSONObject{{"kind", "user"}}), Verdict::show},
      {"to without kind", wakeWith("to", JSONObject{}), Verdict::show},
      {"to another session", wakeWith("to", JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}, {"session_id", "s2"}}),
       Verdict::show},
      {"to this id of another kind",
       wakeWith("to", JSONObject{{"kind", "session"}, {"client_kind", "quv-cli"}, {"session_id", "s1"}}), Verdict::show},
      {"to a session without its kind", wakeWith("to", JSONObject{{"kind", "session"}, {"session_id", "s1"}}),
       Verdict::show},
      {"to a session without its id", wakeWith("to", JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}}),
       Verdict::show},
      {"to a session, id not a string",
       wakeWith("to", JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}, {"session_id", 1}}), Verdict::show},
      {"unsealed, to another session",
       [] {
         // wakeWith changes one key, so the second change, the address, is made on the finished
         // WakeInfo.
         WakeInfo w = wakeWith("enc", std::nullopt);
         w.to = JSONValue(JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}, {"session_id", "s2"}});
         return w;
       }(),
       Verdict::show},
      {"no reply wanted", wakeWith("extensions", JSONObject{{"execution", JSONObject{{"reply", "none"}}}}),
       Verdict::show},
      {"another reply", wakeWith("extensions", JSONObject{{"execution", JSONObject{{"reply", "full"}}}}), Verdict::run},
      {"reply not a string", wakeWith("extensions", JSONObject{{"execution", JSONObject{{"reply", 0}}}}), Verdict::run},
  };
  for (const Case& c : cases) EXPECT_EQ(direct_run::judge(c.wake, kHere), c.verdict) << c.what;

  // Unsealed and from itself: shown, not reported.
  JSONValue own = sealedRequest();
  (*own.asObject())["from"] = self;
  own.asObject()->erase("enc");
  EXPECT_EQ(direct_run::judge(WakeInfo::of(own, "m"), kHere), Verdict::show);
}

TEST(DirectRun, SenderAndAcceptance) {
  EXPECT_EQ(direct_run::sender(wakeWith("kind", JSONValue("request"))), "quv-cli/s2");
  // An empty id gives no sender rather than "quv-cli/".
  EXPECT_EQ(direct_run::sender(wakeWith("from", JSONObject{{"client_kind", "quv-cli"}, {"session_id", ""}})),
            std::nullopt);
  EXPECT_EQ(direct_run::sender(wakeWith("from", JSONObject{{"session_id", "s2"}})), std::nullopt);
  EXPECT_EQ(direct_run::sender(wakeWith("from", std::nullopt)), std::nullopt);

  EXPECT_TRUE(direct_run::accept("request", "verified"));
  for (const char* state : {"", "unverified", "failed", "plain", "Verified"}) {
    EXPECT_FALSE(direct_run::accept("request", state)) << state;
  }
  EXPECT_FALSE(direct_run::accept("reply", "verified"));
}

TEST(DirectRun, LimiterWindow) {
  using Result = DirectRunLimiter::Result;
  DirectRunLimiter limiter(direct_run::max, direct_run::window);
  const WallTime start = ManualClock::defaultStart;
  // Runs at 0 to 19 s fill the limit. The numbers in this test assume a maximum of 20 and a window
  // of 600 s and must change with those constants.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(limiter.check("a", start + i * 1s), Result::allow()) << i;
  // The flag is true on the first refusal after an allowed run and false on the next; the allowed
  // run at 600 s arms it again.
  EXPECT_EQ(limiter.check("a", start + 30s), Result::blocked(true));
  EXPECT_EQ(limiter.check("a", start + 40s), Result::blocked(false));
  EXPECT_EQ(limiter.check("b", start + 40s),
            Result::allow());  // keys are independent
  // 600 s after the first run it no longer counts; refused attempts were never counted.
  EXPECT_EQ(limiter.check("a", start + 600s), Result::allow());
  // The run at 0 s has left, but the one at 600 s took its place, so the count is 20 again. At
  // 600.5 s the run at 1 s is 599.5 s old and still counts; at 601 s it is exactly 600 s old and
  // frees a place.
  EXPECT_EQ(limiter.check("a", start + 600s), Result::blocked(true));
  EXPECT_EQ(limiter.check("a", start + 600s + 500ms), Result::blocked(false));
  EXPECT_EQ(limiter.check("a", start + 601s), Result::allow());

  // With a maximum of zero nothing is allowed. The flag is kept per key: "a" has used up its true,
  // while "?" still gets one.
  DirectRunLimiter closed(0, direct_run::window);
  EXPECT_EQ(closed.check("a", start), Result::blocked(true));
  EXPECT_EQ(closed.check("a", start + 1h), Result::blocked(false));
  EXPECT_EQ(closed.check("?", start), Result::blocked(true));
}

}  // namespace
}  // namespace quv
