// Closing the HTTP session: what is running ends as canceled, and what starts afterwards fails at once
// instead of reaching a session that no longer drives transfers (as a close left to run by itself does
// while the process exits).
#include "engine/net/curl_session.h"

#include <gtest/gtest.h>

#include <future>

#include "support/http_server.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// Hands the transfer's end to the test.
class Ending final : public net::TransferEvents {
 public:
  void response(const HTTPResponse&) override {}
  bool body(std::string_view) override { return true; }
  void complete(std::optional<TransportFailure> failure) override { ended.set_value(std::move(failure)); }

  std::promise<std::optional<TransportFailure>> ended;
};

TEST(CurlSession, ClosingCancelsWhatRunsAndFailsWhatStartsLater) {
  test::HTTPServer server;
  // Chunked, so the answer stays unfinished at the stall (a length would be met by the first piece).
  server.respond(test::Response{200, {}, {test::Piece{"part"}, test::Stall{"never"}}, test::Framing::chunked});
  net::CurlSession session;

  auto running = std::make_shared<Ending>();
  auto runningEnd = running->ended.get_future();
  session.start(HTTPRequest{.url = server.url("/slow")}, running);
  ASSERT_TRUE(server.waitForRequests(1, 10s));
  session.close();
  ASSERT_EQ(runningEnd.wait_for(10s), std::future_status::ready);
  const auto canceled = runningEnd.get();
  ASSERT_TRUE(canceled.has_value());
  EXPECT_EQ(canceled->kind, TransportFailure::Kind::canceled);

  auto late = std::make_shared<Ending>();
  auto lateEnd = late->ended.get_future();
  const auto id = session.start(HTTPRequest{.url = server.url("/late")}, late);
  session.cancel(id);
  session.resume(id);
  ASSERT_EQ(lateEnd.wait_for(10s), std::future_status::ready);
  const auto refused = lateEnd.get();
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->kind, TransportFailure::Kind::other);
  EXPECT_EQ(refused->message, "the HTTP session is closed");
  EXPECT_EQ(server.requests().size(), 1u);
  session.close();  // a second close does nothing
}

}  // namespace
}  // namespace quv
