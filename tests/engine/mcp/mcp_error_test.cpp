// The texts of MCP failures, and a protocol error surviving the trip through an HTTP client's ModelError.
#include "engine/mcp/mcp_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quv {
namespace {

TEST(MCPError, DescribesEveryCase) {
  // Timeouts drop the fraction (15.9 gives 15s), and values no count of seconds can hold are
  // brought into range: NaN gives 0, 1e300 the largest 64-bit integer. Rate-limit waits round up
  // instead, so 29.5 gives 30s, and a wait of zero or less names no time.
  const struct {
    MCPError error;
    const char* text;
  } cases[] = {
      {MCPError::http(404, ""), "HTTP 404"},
      {MCPError::http(500, "down"), "HTTP 500: down"},
      {MCPError::rpc(-32601, "Method not found"), "Method not found (-32601)"},
      {MCPError::protocolError("the server sent no answer to tools/list"), "the server sent no answer to tools/list"},
      {MCPError::closed("the server exited (status 1)"), "the server exited (status 1)"},
      {MCPError::timedOut(15.9), "no answer within 15s"},
      {MCPError::timedOut(-0.5), "no answer within 0s"},
      {MCPError::timedOut(std::nan("")), "no answer within 0s"},
      {MCPError::timedOut(1e300), "no answer within 9223372036854775807s"},
      {MCPError::rateLimited(90), "server rate limited the request (HTTP 429): retry after 1m30s"},
      {MCPError::rateLimited(29.5), "server rate limited the request (HTTP 429): retry after 30s"},
      {MCPError::rateLimited(0), "server rate limited the request (HTTP 429): try again later"},
      {MCPError::rateLimited(-3), "server rate limited the request (HTTP 429): try again later"},
      {MCPError::notSignedIn(), "not signed in"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.describe(), c.text);
}

TEST(MCPError, ComparesCaseAndPayload) {
  EXPECT_EQ(MCPError::timedOut(15), MCPError::timedOut(15.0));
  // Both would describe themselves as "a"; equality looks at the case as well as the payload.
  EXPECT_NE(MCPError::closed("a"), MCPError::protocolError("a"));
  EXPECT_NE(MCPError::http(404, ""), MCPError::http(404, "x"));
}

TEST(MCPFailure, AProtocolErrorComesBackThroughAnHTTPClientsError) {
  // An HTTP client can report only a ModelError, so the protocol error is packed into one here and
  // recognised again by fromHTTP().
  ModelError carried = mcp_failure::carryProtocolError("stopped after 10 redirects");
  EXPECT_EQ(carried.describe(), "stopped after 10 redirects");
  MCPFailure back = mcp_failure::fromHTTP(carried);
  // mcp() is null for anything that is not an MCPError, so it is checked before the dereference.
  ASSERT_NE(back.mcp(), nullptr);
  EXPECT_EQ(*back.mcp(), MCPError::protocolError("stopped after 10 redirects"));

  // Everything else passes through with its own text.
  MCPFailure refused =
      mcp_failure::fromHTTP(TransportFailure{TransportFailure::Kind::connection, 7, "Couldn't connect"});
  EXPECT_EQ(refused.mcp(), nullptr);
  EXPECT_EQ(refused.describe(), "Couldn't connect");
  EXPECT_FALSE(refused.isCancellation());
  EXPECT_EQ(mcp_failure::fromHTTP(OtherError{"decoding", "bad"}).describe(), "bad");
  // Cancellation arrives in two forms, as its own case and as a transport failure of kind
  // canceled; both have to count.
  EXPECT_TRUE(MCPFailure(ModelError(Cancellation{})).isCancellation());
  EXPECT_TRUE(
      MCPFailure(ModelError(TransportFailure{TransportFailure::Kind::canceled, 42, "cancelled"})).isCancellation());
}

}  // namespace
}  // namespace quv
