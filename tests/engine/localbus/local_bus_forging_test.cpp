// The forging table over the local bus, where the sender's keys are not in the message at all: the bus copies
// them from the registration file of the session that claims the sender's device, which any process of this
// user can write.
#include <gtest/gtest.h>

#include <map>

#include "../dispatch/forging_table.h"
#include "local_bus_tools_fixture.h"

namespace quv {
namespace {

using test::BusNode;
using test::TempDir;

// The receiver's app serves "SB" (its endpoint never started: messages are handed to it directly); each
// claimed device has one registration, rewritten with the keys the next message travels under.
class BusCarrier final : public test::ForgingCarrier {
 public:
  BusCarrier() { EXPECT_TRUE(local_bus::ensurePrivateDir(BusNode::run(dir_))); }

  std::optional<std::string> deliver(JSONObject message, const DispatchE2EPublicKeys& senderKeys) override {
    const std::string device = *message.at("from").find("device_id")->asString();
    auto [endpoint, added] = endpoints_.try_emplace(device, local_bus::newEndpointId());
    EXPECT_TRUE(local_bus::writeRegistration(
        BusNode::run(dir_), BusRegistration{1, endpoint->second, "quv-mac", 1, "/nowhere.sock", local_bus::newToken(),
                                            local_bus::stamp(Clock::system().now()),
                                            {test::busSession("SA", device, {}, {}, senderKeys.json())}}));
    const std::string id = "m-" + std::to_string(++count_);
    message.insert_or_assign("id", id);
    message.insert_or_assign("recipients", JSONArray{JSONObject{{"client_kind", "quv-mac"}, {"session_id", "SB"}}});
    const JSONValue line =
        JSONObject{{"v", 1}, {"token", own_.endpoint->token()}, {"op", "deliver"}, {"message", std::move(message)}};
    EXPECT_EQ(own_.endpoint->answer(line.jsonString()), R"({"v":1,"ok":true})");
    // The endpoint keeps one copy of an envelope: a repeat under a new id is answered and dropped.
    const auto unread = own_.endpoint->unread(test::quvRef("SB"));
    if (std::none_of(unread.begin(), unread.end(), [&](const BusMessage& m) { return m.id == id; })) return std::nullopt;
    return id;
  }
  std::string inbox() override { return own_.tools->inbox(test::quvRef("SB"), 0).text; }

 private:
  TempDir dir_;
  BusNode own_{dir_, {test::busSession("SB", "dev-B")}, false, false};
  std::map<std::string, std::string> endpoints_;  // claimed device id to its registration's endpoint
  int count_ = 0;
};

TEST(LocalBusForging, TheTableOverTheLocalBus) {
  test::ForgingTable table;
  BusCarrier carrier;
  table.run(carrier);
}

}  // namespace
}  // namespace quv
