// Sealed messages forged the ways a hostile carrier can (the dispatch service, which delivers what it likes
// with the sender keys it likes, or whoever writes a local-bus registration, from which the bus copies the
// sender's keys), and what the receiving device's call filter makes of each: one table, run over every
// carrier. The receiver is device "dev-B"; "dev-A" is a real peer whose id a forger also claims, and who
// later reinstalls.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/account/fake_secret_store.h"
#include "engine/base/clock.h"
#include "engine/base/isotime.h"
#include "engine/dispatch/e2e.h"
#include "engine/dispatch/e2e_keys.h"
#include "engine/json/json_members.h"

namespace quv::test {

// Carries messages to the receiver's session "SB" and gives the receiver's inbox answer as the carrier writes
// it, before any filter opened it.
class ForgingCarrier {
 public:
  virtual ~ForgingCarrier() = default;
  // Delivers `message`, its sender's keys travelling the way this carrier carries them; gives its id, or
  // nothing when the carrier itself dropped the message.
  virtual std::optional<std::string> deliver(JSONObject message, const DispatchE2EPublicKeys& senderKeys) = 0;
  virtual std::string inbox() = 0;
};

struct ForgingKeys {
  std::shared_ptr<const DispatchE2EKeys> keys;

  ForgingKeys(const std::string& device, const std::shared_ptr<Clock>& clock)
      : keys(DispatchE2EKeys::load(std::make_shared<FakeSecretStore>(), device, clock).value()) {}
};

class ForgingTable {
 public:
  // One message on its way: who sealed it, under which keys it travels, and what was done to it.
  struct Delivery {
    JSONObject message;
    DispatchE2EPublicKeys keys;
  };
  struct Step {
    std::string name;
    std::function<Delivery(ForgingTable&)> make;  // none: `act` only
    std::string note;                            // "quv_e2e" of the entry
    std::string warning;                         // "quv_e2e_warning" of the entry; "" none
    std::optional<DispatchE2EPublicKeys> newKey;  // the keys offered for acceptance
    std::function<void(ForgingTable&)> act;       // run before the delivery
  };

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  ForgingKeys receiver{"dev-B", clock};
  ForgingKeys realA{"dev-A", clock};
  ForgingKeys forgerAsA{"dev-A", clock};  // other keys under A's id
  ForgingKeys forgerAsB{"dev-B", clock};  // other keys under the receiver's own id
  ForgingKeys reinstalledA{"dev-A", clock};
  std::optional<JSONObject> firstSent;  // the first message real A sent, for the replay

  static JSONValue address() {
    return JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}, {"session_id", "SB"}};
  }

  // A message sealed by `signer` for the receiver, sent `age` ago, travelling under `keys` (the signer's own
  // when none).
  Delivery sealed(const ForgingKeys& signer, const std::string& title, Duration age = {},
                  std::optional<DispatchE2EPublicKeys> keys = std::nullopt) {
    const std::string sentAt = isotime::formatSeconds(clock->now() - age);
    const DispatchE2EMeta meta{signer.keys->device(), "request", "session:quv-mac:SB", "", sentAt, 1, ""};
    const auto env =
        signer.keys->seal(meta, title, R"({"body":"b"})", {{"dev-B", receiver.keys->publicKeys().kemPublic}}).value();
    JSONObject message{{"kind", "request"},
                       {"to", address()},
                       {"from", JSONObject{{"client_kind", "quv-mac"}, {"session_id", "SA"}, {"device_id", meta.senderDevice}}},
                       {"created_at", sentAt},
                       {"enc", env.json()},
                       // A carrier's own verdict counts for nothing.
                       {"quv_e2e", "verified"}};
    return {std::move(message), keys.value_or(signer.keys->publicKeys())};
  }
  // The same with the envelope changed on the way.
  Delivery changed(Delivery delivery, const std::function<void(JSONObject& env)>& change) {
    change(*delivery.message.at("enc").asObject());
    return delivery;
  }

  static std::string rejected(std::string_view reason) { return e2e_texts::rejected(reason); }

  std::vector<Step> steps() {
    const std::string verified(e2e_texts::verified);
    const std::string notPinned(e2e_texts::keyNotPinned);
    const std::string changedA = e2e_texts::keyChanged("dev-A");
    const std::string badSignature = rejected(e2e_texts::badSignature);
    return {
        {"the real A, pinned on first use",
         [](ForgingTable& t) {
           Delivery d = t.sealed(t.realA, "hello");
           t.firstSent = d.message;
           return d;
         },
         verified, ""},
        {"this device's own id under foreign keys",
         [](ForgingTable& t) { return t.sealed(t.forgerAsB, "from yourself"); }, rejected(e2e_texts::ownIDForeignKeys),
         ""},
        {"this device's own id and keys, signed by another",
         [](ForgingTable& t) { return t.sealed(t.forgerAsB, "from yourself", {}, t.receiver.keys->publicKeys()); },
         badSignature, ""},
        {"A's id under a forger's keys", [](ForgingTable& t) { return t.sealed(t.forgerAsA, "pay now"); }, notPinned,
         changedA, forgerAsA.keys->publicKeys()},
        {"the forger again: still warned, still not verified",
         [](ForgingTable& t) { return t.sealed(t.forgerAsA, "pay now, really"); }, notPinned, changedA,
         forgerAsA.keys->publicKeys()},
        {"the real A meanwhile", [](ForgingTable& t) { return t.sealed(t.realA, "still me"); }, verified, ""},
        {"a forger's keys presented for A's own seal",
         [](ForgingTable& t) { return t.sealed(t.realA, "swapped", {}, t.forgerAsA.keys->publicKeys()); },
         badSignature, ""},
        {"title changed on the way",
         [](ForgingTable& t) {
           return t.changed(t.sealed(t.realA, "tampered"), [](JSONObject& env) {
             std::string box = dispatch_e2e::unb64(*env.at("title_ct").asString()).value();
             box[14] ^= 1;
             env["title_ct"] = dispatch_e2e::b64(box);
           });
         },
         badSignature, ""},
        {"version flipped to 2",
         [](ForgingTable& t) { return t.changed(t.sealed(t.realA, "flip"), [](JSONObject& env) { env["v"] = 2; }); },
         badSignature, ""},
        {"version flipped to 3",
         [](ForgingTable& t) { return t.changed(t.sealed(t.realA, "flip"), [](JSONObject& env) { env["v"] = 3; }); },
         rejected(e2e_texts::unknownSuite("quv-e2e-1")), ""},
        {"the first message again under a new id",
         [](ForgingTable& t) { return Delivery{*t.firstSent, t.realA.keys->publicKeys()}; }, "replay", ""},
        {"sent 31 days ago", [](ForgingTable& t) { return t.sealed(t.realA, "old", std::chrono::hours(24 * 31)); },
         rejected(e2e_texts::sentAtTooOld), ""},
        {"A reinstalls: warned until accepted",
         [](ForgingTable& t) { return t.sealed(t.reinstalledA, "new install"); }, notPinned, changedA,
         reinstalledA.keys->publicKeys()},
        {"accepted: A's new keys verify",
         [](ForgingTable& t) { return t.sealed(t.reinstalledA, "after accepting"); }, verified, "", std::nullopt,
         [](ForgingTable& t) { t.receiver.keys->peers()->accept("dev-A", t.reinstalledA.keys->publicKeys()); }},
        {"and A's old keys are now the change", [](ForgingTable& t) { return t.sealed(t.realA, "old install"); },
         notPinned, changedA, realA.keys->publicKeys()},
        {"the own id under foreign keys, after all that",
         [](ForgingTable& t) { return t.sealed(t.forgerAsB, "from yourself"); }, rejected(e2e_texts::ownIDForeignKeys),
         ""},
    };
  }

  // Runs every step over `carrier`, checking the newest entry of the receiver's opened inbox each time.
  void run(ForgingCarrier& carrier) {
    for (Step& step : steps()) {
      SCOPED_TRACE(step.name);
      if (step.act) step.act(*this);
      Delivery delivery = step.make(*this);
      const std::optional<std::string> id = carrier.deliver(std::move(delivery.message), delivery.keys);
      if (!id) {
        // A carrier that drops a message refuses it too; only a refusal may be dropped.
        EXPECT_TRUE(step.note == "replay" || step.note.starts_with("rejected: ")) << "dropped";
        continue;
      }
      const MCPToolAnswer opened = receiver.keys->receive("dispatch_inbox", carrier.inbox());
      ASSERT_FALSE(opened.isError);
      const JSONValue answer = JSONValue::parse(opened.text).value();
      const JSONValue* entry = nullptr;
      for (const JSONValue& message : *answer.find("messages")->asArray()) {
        if (const std::string* got = json_members::string(message, "id"); got && *got == *id) entry = &message;
      }
      ASSERT_NE(entry, nullptr) << opened.text;
      const std::string note(json_members::stringOrEmpty(*entry, "quv_e2e"));
      if (step.note == "replay") {
        EXPECT_TRUE(note.starts_with(rejected("e2e: replay \u2014 this envelope came before as message "))) << note;
      } else {
        EXPECT_EQ(note, step.note);
      }
      EXPECT_EQ(json_members::stringOrEmpty(*entry, "quv_e2e_warning"), step.warning);
      const JSONValue* offered = entry->find("quv_e2e_new_key");
      if (step.newKey) {
        ASSERT_NE(offered, nullptr);
        EXPECT_EQ(*offered, JSONValue(JSONObject{{"device_id", "dev-A"}, {"keys", step.newKey->json()}}));
      } else {
        EXPECT_EQ(offered, nullptr) << offered->jsonString();
      }
      const bool opens = step.note == e2e_texts::verified || step.note == e2e_texts::keyNotPinned;
      EXPECT_EQ(json_members::stringOrEmpty(*entry, "title") == e2e_texts::notOpened, !opens);
    }
  }
};

}  // namespace quv::test
