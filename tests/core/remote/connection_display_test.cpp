#include "core/remote/connection_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "core/remote/read_retry.h"

namespace quv {
namespace {

using B = ConnectionBadge;

// Times as seconds after a fixed start.
WallTime at(double seconds) {
  return ManualClock::defaultStart +
         std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(seconds));
}

TEST(ConnectionDisplay, ShortDropsShowNothingAndRealOutagesWarnThenConfirm) {
  {  // 1.5 s drop after a connection: no badge at any time, no flash afterwards.
    ConnectionDisplay d;
    d.restored(at(0));
    d.lost(at(10));
    for (double t : {10.0, 10.5, 11.0, 11.49}) EXPECT_EQ(d.badge(at(t)), B::hidden) << t;
    d.restored(at(11.5));
    for (double t : {11.5, 11.9, 13.0}) EXPECT_EQ(d.badge(at(t)), B::hidden) << t;
    EXPECT_EQ(d.nextChange(at(11.5)), std::nullopt);
  }
  {  // 3 s drop: hidden until second 2, reconnecting from then, connected for one second after.
    ConnectionDisplay d;
    d.restored(at(0));
    d.lost(at(10));
    EXPECT_EQ(d.badge(at(11.9)), B::hidden);
    EXPECT_EQ(d.badge(at(12)), B::reconnecting);
    EXPECT_EQ(d.badge(at(12.9)), B::reconnecting);
    d.restored(at(13));
    EXPECT_EQ(d.badge(at(13)), B::connected);
    EXPECT_EQ(d.badge(at(13.9)), B::connected);
    EXPECT_EQ(d.badge(at(14)), B::hidden);
  }
  {  // Before any connection the warning says connecting; with the network down, offline.
    ConnectionDisplay d;
    d.lost(at(0));
    EXPECT_EQ(d.badge(at(1)), B::hidden);
    EXPECT_EQ(d.badge(at(2)), B::connecting);
    d.setNetworkOffline(true);
    EXPECT_EQ(d.badge(at(2)), B::offline);
    d.restored(at(5));
    d.setNetworkOffline(false);
    EXPECT_EQ(d.badge(at(5.5)), B::connected);
  }
  {  // A second loss keeps the first time; a new loss ends the connected flash.
    ConnectionDisplay d;
    d.restored(at(0));
    d.lost(at(10));
    d.lost(at(11.5));
    EXPECT_EQ(d.badge(at(12)), B::reconnecting);
    d.restored(at(13));
    d.lost(at(13.2));
    EXPECT_EQ(d.restoredAt, std::nullopt);
    EXPECT_EQ(d.badge(at(13.3)), B::hidden);
  }
}

TEST(ConnectionDisplay, NextChangeCountsDownToTheNextBadge) {
  ConnectionDisplay d;
  EXPECT_EQ(d.nextChange(at(0)), std::nullopt);
  d.lost(at(10));
  EXPECT_EQ(d.nextChange(at(10)), 2.0);
  EXPECT_EQ(d.nextChange(at(11.5)), 0.5);
  EXPECT_EQ(d.nextChange(at(12)), std::nullopt);
  EXPECT_EQ(d.nextChange(at(20)), std::nullopt);
  d.restored(at(20));
  EXPECT_EQ(d.nextChange(at(20.5)), 0.5);
  EXPECT_EQ(d.nextChange(at(21)), std::nullopt);
}

TEST(ConnectionBadge, KeysAndKoreanTexts) {
  EXPECT_EQ(connection_badge::stringKey(B::hidden), std::nullopt);
  EXPECT_EQ(connection_badge::text(B::hidden), "");
  struct Case {
    ConnectionBadge badge;
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {B::connecting, "common.connection.status.connecting", "연결 중…"},
      {B::reconnecting, "common.connection.status.reconnecting", "연결이 끊겨 다시 연결하는 중…"},
      {B::offline, "common.connection.status.offline", "인터넷 연결 없음 — 연결되면 자동으로 이어집니다"},
      {B::connected, "common.connection.status.connected", "연결됨"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(connection_badge::stringKey(c.badge), c.key);
    EXPECT_EQ(connection_badge::text(c.badge), c.text);
  }
}

TEST(ReadRetry, ClassifiesOneRead) {
  using R = ReconnectAttemptResult;
  struct Case {
    std::optional<int> status;
    bool reached;
    R result;
  };
  const Case cases[] = {
      {std::nullopt, true, R::success}, {std::nullopt, false, R::failed}, {401, true, R::unauthorized},
      {401, false, R::unauthorized},    {200, true, R::success},          {200, false, R::failed},
      {403, true, R::success},          {404, true, R::success},          {408, true, R::failed},
      {429, true, R::failed},           {499, true, R::success},          {500, true, R::failed},
      {503, true, R::failed},           {503, false, R::failed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_retry::result(c.status, c.reached), c.result) << c.status.value_or(-1) << " " << c.reached;
  }
}

}  // namespace
}  // namespace quv
