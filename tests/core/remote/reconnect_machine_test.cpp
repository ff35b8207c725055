#include "core/remote/reconnect_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quv {
namespace {

using Phase = ReconnectMachine::Phase;
using E = ReconnectEffect;
using In = ReconnectInput;

const char* phaseName(Phase phase) {
  switch (phase) {
    case Phase::idle: return "idle";
    case Phase::attempting: return "attempting";
    case Phase::refreshing: return "refreshing";
    case Phase::waiting: return "waiting";
  }
  return "?";
}

ReconnectMachine machine(Phase phase, bool enabled, bool refreshTried, int failures, double unit = 0.5) {
  ReconnectMachine m(enabled, [unit] { return unit; });
  m.phase = phase;
  m.refreshTried = refreshTried;
  m.failures = failures;
  return m;
}

// What one input does when its condition holds; every other combination changes nothing.
enum class Count { keep, zero, plusOne };
enum class Flag { keep, clear, set };
struct Rule {
  std::string name;
  In input;
  std::optional<Phase> phase;          // required phase, any when absent
  bool needsEnabled = false;
  std::optional<bool> refreshTried;    // required value, any when absent
  std::optional<Phase> to;             // new phase, unchanged when absent
  Count failures = Count::keep;
  Flag tried = Flag::keep;
  Flag enabled = Flag::keep;
  std::vector<E> effects;
};

TEST(ReconnectMachine, EveryPhaseFlagAndInputAgainstTheTable) {
  using R = ReconnectAttemptResult;
  // Starting with two failures so that the counters show; unit 0.5 makes the third wait exactly 4 s.
  const std::vector<Rule> rules = {
      {"disconnected", In::disconnected(), Phase::idle, true, {}, Phase::attempting, Count::keep, Flag::keep,
       Flag::keep, {E::attempt()}},
      {"success", In::attemptFinished(R::success), Phase::attempting, false, {}, Phase::idle, Count::zero,
       Flag::clear, Flag::keep, {}},
      {"failed", In::attemptFinished(R::failed), Phase::attempting, false, {}, Phase::waiting, Count::plusOne,
       Flag::keep, Flag::keep, {E::scheduleTimer(4)}},
      {"unauthorized first", In::attemptFinished(R::unauthorized), Phase::attempting, false, false,
       Phase::refreshing, Count::keep, Flag::set, Flag::keep, {E::refreshToken()}},
      {"unauthorized again", In::attemptFinished(R::unauthorized), Phase::attempting, false, true, Phase::idle,
       Count::zero, Flag::clear, Flag::clear, {E::showSignIn()}},
      {"refresh ok", In::refreshFinished(true), Phase::refreshing, false, {}, Phase::attempting, Count::keep,
       Flag::keep, Flag::keep, {E::attempt()}},
      {"refresh failed", In::refreshFinished(false), Phase::refreshing, false, {}, Phase::idle, Count::zero,
       Flag::clear, Flag::clear, {E::showSignIn()}},
      {"timer", In::timerFired(), Phase::waiting, false, {}, Phase::attempting, Count::keep, Flag::keep, Flag::keep,
       {E::attempt()}},
      {"signed in", In::signedIn(), {}, false, {}, {}, Count::keep, Flag::keep, Flag::set, {}},
      {"stop while waiting", In::stop(), Phase::waiting, false, {}, Phase::idle, Count::zero, Flag::clear,
       Flag::clear, {E::cancelTimer()}},
  };
  std::vector<Rule> all = rules;
  for (ReconnectEvent event : {ReconnectEvent::networkRestored, ReconnectEvent::appBecameActive,
                               ReconnectEvent::wokeFromSleep, ReconnectEvent::tokenRenewed}) {
    all.push_back({"event", In::event(event), Phase::waiting, true, {}, Phase::attempting, Count::keep, Flag::keep,
                   Flag::keep, {E::cancelTimer(), E::attempt()}});
  }
  for (Phase phase : {Phase::idle, Phase::attempting, Phase::refreshing}) {
    all.push_back({"stop", In::stop(), phase, false, {}, Phase::idle, Count::zero, Flag::clear, Flag::clear, {}});
  }

  std::vector<In> inputs;
  for (const Rule& rule : all) {
    if (std::find(inputs.begin(), inputs.end(), rule.input) == inputs.end()) inputs.push_back(rule.input);
  }
  for (const In& input : inputs) {
    for (Phase phase : {Phase::idle, Phase::attempting, Phase::refreshing, Phase::waiting}) {
      for (bool enabled : {false, true}) {
        for (bool tried : {false, true}) {
          ReconnectMachine m = machine(phase, enabled, tried, 2);
          const std::vector<E> effects = m.handle(input);
          const Rule* rule = nullptr;
          for (const Rule& candidate : all) {
            if (candidate.input == input && (!candidate.phase || *candidate.phase == phase) &&
                (!candidate.needsEnabled || enabled) && (!candidate.refreshTried || *candidate.refreshTried == tried)) {
              rule = &candidate;
              break;
            }
          }
          const std::string where = (rule ? rule->name : std::string("no rule")) + " in " + phaseName(phase) +
                                    (enabled ? " enabled" : " disabled") + (tried ? " refreshTried" : "");
          if (!rule) {
            EXPECT_TRUE(effects.empty()) << where;
            EXPECT_EQ(m.phase, phase) << where;
            EXPECT_EQ(m.failures, 2) << where;
            EXPECT_EQ(m.refreshTried, tried) << where;
            EXPECT_EQ(m.enabled, enabled) << where;
            continue;
          }
          EXPECT_EQ(effects, rule->effects) << where;
          EXPECT_EQ(m.phase, rule->to.value_or(phase)) << where;
          EXPECT_EQ(m.failures, rule->failures == Count::keep ? 2 : rule->failures == Count::zero ? 0 : 3) << where;
          EXPECT_EQ(m.refreshTried, rule->tried == Flag::keep ? tried : rule->tried == Flag::set) << where;
          EXPECT_EQ(m.enabled, rule->enabled == Flag::keep ? enabled : rule->enabled == Flag::set) << where;
        }
      }
    }
  }
}

// Feeds the inputs and gives each step's effects.
std::vector<std::vector<E>> run(ReconnectMachine& m, const std::vector<In>& inputs) {
  std::vector<std::vector<E>> out;
  for (const In& input : inputs) out.push_back(m.handle(input));
  return out;
}

double timerOf(const std::vector<E>& effects) {
  EXPECT_EQ(effects.size(), 1u);
  const auto* timer = std::get_if<E::ScheduleTimer>(&effects.at(0).value);
  EXPECT_NE(timer, nullptr);
  return timer ? timer->after : -1;
}

TEST(ReconnectMachine, SequencesOfADriver) {
  using R = ReconnectAttemptResult;
  {  // Two failures with the jitter at its ends, then the network comes back while waiting.
    std::vector<double> units = {0.0, 1.0};
    std::size_t next = 0;
    ReconnectMachine m(true, [&] { return units[next++]; });
    const auto steps = run(m, {In::disconnected(), In::attemptFinished(R::failed), In::timerFired(),
                               In::attemptFinished(R::failed), In::event(ReconnectEvent::networkRestored),
                               In::attemptFinished(R::success)});
    EXPECT_EQ(steps[0], std::vector<E>{E::attempt()});
    EXPECT_DOUBLE_EQ(timerOf(steps[1]), 0.8);
    EXPECT_EQ(steps[2], std::vector<E>{E::attempt()});
    EXPECT_DOUBLE_EQ(timerOf(steps[3]), 2.4);
    EXPECT_EQ(steps[4], (std::vector<E>{E::cancelTimer(), E::attempt()}));
    EXPECT_TRUE(steps[5].empty());
    EXPECT_EQ(m.failures, 0);
    EXPECT_EQ(m.phase, Phase::idle);
  }
  {  // Disabled: drops and events are ignored, an attempt already running still finishes.
    ReconnectMachine m(false, [] { return 0.5; });
    EXPECT_TRUE(m.handle(In::disconnected()).empty());
    m.phase = Phase::attempting;
    EXPECT_EQ(timerOf(m.handle(In::attemptFinished(R::failed))), 1.0);
    EXPECT_TRUE(m.handle(In::event(ReconnectEvent::appBecameActive)).empty());
    EXPECT_EQ(m.handle(In::timerFired()), std::vector<E>{E::attempt()});
    EXPECT_TRUE(m.handle(In::attemptFinished(R::success)).empty());
    EXPECT_EQ(m.phase, Phase::idle);
  }
  {  // One refresh per run of failures: the second refusal asks for sign-in and leaves the machine inert.
    ReconnectMachine m(true, [] { return 0.5; });
    const auto steps = run(m, {In::disconnected(), In::attemptFinished(R::unauthorized), In::refreshFinished(true),
                               In::attemptFinished(R::unauthorized), In::disconnected()});
    EXPECT_EQ(steps[1], std::vector<E>{E::refreshToken()});
    EXPECT_EQ(steps[2], std::vector<E>{E::attempt()});
    EXPECT_EQ(steps[3], std::vector<E>{E::showSignIn()});
    EXPECT_TRUE(steps[4].empty());
    EXPECT_FALSE(m.enabled);
    // Signing in again wakes it with fresh counters.
    EXPECT_TRUE(m.handle(In::signedIn()).empty());
    EXPECT_EQ(m.handle(In::disconnected()), std::vector<E>{E::attempt()});
    EXPECT_EQ(m.handle(In::attemptFinished(R::unauthorized)), std::vector<E>{E::refreshToken()});
  }
  {  // A refresh does not clear the failure count: the next failure waits the third step.
    ReconnectMachine m(true, [] { return 0.5; });
    run(m, {In::disconnected(), In::attemptFinished(R::failed), In::timerFired(), In::attemptFinished(R::failed),
            In::timerFired(), In::attemptFinished(R::unauthorized), In::refreshFinished(true)});
    EXPECT_EQ(timerOf(m.handle(In::attemptFinished(R::failed))), 4.0);
  }
  {  // Stop while waiting cancels the timer; while idle it does nothing; a late timer is ignored.
    ReconnectMachine m(true, [] { return 0.5; });
    run(m, {In::disconnected(), In::attemptFinished(R::failed)});
    EXPECT_EQ(m.handle(In::stop()), std::vector<E>{E::cancelTimer()});
    EXPECT_TRUE(m.handle(In::timerFired()).empty());
    EXPECT_TRUE(m.handle(In::stop()).empty());
    EXPECT_EQ(m.phase, Phase::idle);
  }
}

TEST(ReconnectPolicy, DelaysFollowTheStepsWithinTheJitter) {
  const double steps[] = {1, 2, 4, 8, 16, 30, 30};
  for (int failures = 1; failures <= 7; ++failures) {
    const double step = steps[failures - 1];
    EXPECT_EQ(ReconnectPolicy::delay(failures, 0.5), step) << failures;
    EXPECT_DOUBLE_EQ(ReconnectPolicy::delay(failures, 1.7), step * 1.2) << failures;
    EXPECT_DOUBLE_EQ(ReconnectPolicy::delay(failures, std::numeric_limits<double>::quiet_NaN()), step * 0.8)
        << failures;
    EXPECT_DOUBLE_EQ(ReconnectPolicy::delay(failures, -1), step * 0.8) << failures;
  }
  for (long long failures : {0LL, -3LL}) EXPECT_EQ(ReconnectPolicy::delay(failures, 0.5), 1.0) << failures;
  EXPECT_EQ(ReconnectPolicy::delay(1'000'000, 0.5), ReconnectPolicy::cap);
}

}  // namespace
}  // namespace quv
