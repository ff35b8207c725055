// A dispatch service that forges: messages in this device's name or in a peer's under keys of the forger's,
// a peer's key change held until the user accepts it, and the tampering, version flips, replays and stale
// send times refused as ever.
#include <gtest/gtest.h>

#include "engine/dispatch/dispatch_records.h"
#include "forging_table.h"
#include "support/fake_dispatch_service.h"

namespace quv {
namespace {

// The service writes the sender's keys into every message as "from_keys", whatever it claims they are.
class ServiceCarrier final : public test::ForgingCarrier {
 public:
  explicit ServiceCarrier(std::shared_ptr<Clock> clock) : service_(std::move(clock)) {}
  std::optional<std::string> deliver(JSONObject message, const DispatchE2EPublicKeys& senderKeys) override {
    message.insert_or_assign("from_keys", senderKeys.json());
    return service_.deliver("quv-mac", "SB", std::move(message));
  }
  std::string inbox() override { return service_.answer("quv-mac", "SB", "dispatch_inbox", JSONObject{}).text; }

 private:
  test::FakeDispatchService service_;
};

TEST(DispatchE2EForging, TheTableOverTheDispatchService) {
  test::ForgingTable table;
  ServiceCarrier carrier(table.clock);
  table.run(carrier);
}

TEST(DispatchE2EForging, AReadUnderAChangedKeyIsShownUnverifiedWithTheKeysToAccept) {
  test::ForgingTable table;
  test::FakeDispatchService service(table.clock);
  auto first = table.sealed(table.realA, "hello");
  first.message.insert_or_assign("from_keys", first.keys.json());
  const std::string pinned = service.deliver("quv-mac", "SB", first.message);
  auto forged = table.sealed(table.forgerAsA, "pay now");
  forged.message.insert_or_assign("from_keys", forged.keys.json());
  const std::string id = service.deliver("quv-mac", "SB", forged.message);
  const auto read = [&](const std::string& which) {
    return JSONValue::parse(table.receiver.keys
                                ->receive("dispatch_read", service.answer("quv-mac", "SB", "dispatch_read",
                                                                          JSONObject{{"id", which}})
                                                               .text)
                                .text)
        .value();
  };
  EXPECT_EQ(*read(pinned).find("quv_e2e")->asString(), "verified");
  const JSONValue got = read(id);
  EXPECT_EQ(*got.find("quv_e2e")->asString(), e2e_texts::keyNotPinned);
  EXPECT_EQ(*got.find("title")->asString(), "pay now");
  EXPECT_EQ(*got.find("quv_e2e_new_key")->find("keys"), table.forgerAsA.keys->publicKeys().json());
  const auto record = DispatchMessage::read(got).value();
  EXPECT_FALSE(record.verified());
  EXPECT_EQ(record.newKey, (DispatchMessage::NewKey{"dev-A", table.forgerAsA.keys->publicKeys()}));
  // A service that writes its own offer of keys into a plain message gets nothing across.
  const std::string plain = service.deliver(
      "quv-mac", "SB",
      JSONObject{{"title", "t"}, {"quv_e2e_new_key", *got.find("quv_e2e_new_key")}, {"quv_e2e", "verified"}});
  const JSONValue shown = read(plain);
  EXPECT_FALSE(shown.find("quv_e2e_new_key") || shown.find("quv_e2e"));
  EXPECT_FALSE(DispatchMessage::read(shown)->verified());
}

}  // namespace
}  // namespace quv
