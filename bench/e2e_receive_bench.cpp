// Opening an inbox answer of 50 sealed messages with 16 KiB bodies through the call filter's receiving half,
// beside the least the same job takes: parsing the answer, opening each envelope with the bare open, and
// writing the answer canonically once. Arg 1 gives the receiver its pin store and replay cache (over an
// in-memory secret store), as a loaded key set has them. The counter "ratio" is our time over the reference's
// (target: 1.5 at most).
//
// Beside it, one replay check against a cache of 10,000 entries, which records the new envelope and writes the
// cache back, beside writing that cache's record canonically once (the least a recording check costs).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/isotime.h"
#include "engine/dispatch/e2e_items.h"
#include "engine/dispatch/e2e_keys.h"
#include "side_by_side.h"

namespace {

using namespace quv;

constexpr int kMessages = 50;
constexpr std::size_t kBody = 16 * 1024;
constexpr int kSeenEntries = 10'000;

class MemoryStore final : public SecretStore {
 public:
  SecretResult<std::optional<std::string>> read(std::string_view name) override {
    std::lock_guard guard(lock);
    const auto it = values_.find(std::string(name));
    return it == values_.end() ? std::nullopt : std::optional(it->second);
  }
  SecretResult<void> write(std::string_view name, std::string_view bytes) override {
    std::lock_guard guard(lock);
    values_[std::string(name)] = std::string(bytes);
    return {};
  }
  SecretResult<void> remove(std::string_view name) override {
    std::lock_guard guard(lock);
    values_.erase(std::string(name));
    return {};
  }

 private:
  std::mutex lock;
  std::map<std::string, std::string> values_;
};

struct Inbox {
  DispatchE2EKeys sender = DispatchE2EKeys::make("dev-A", std::string(32, 'a'), std::string(32, 'A')).value();
  std::shared_ptr<const DispatchE2EKeys> bare = std::make_shared<const DispatchE2EKeys>(
      DispatchE2EKeys::make("dev-B", std::string(32, 'b'), std::string(32, 'B')).value());
  std::shared_ptr<const DispatchE2EKeys> loaded;
  std::string text;

  Inbox() {
    auto store = std::make_shared<MemoryStore>();
    store->write("dispatch-e2e-key",
                 JSONValue(JSONObject{{"suite", "quv-e2e-1"},
                                      {"kem_private", dispatch_e2e::b64(std::string(32, 'b'))},
                                      {"sign_seed", dispatch_e2e::b64(std::string(32, 'B'))}})
                     .jsonString());
    loaded = DispatchE2EKeys::load(store, "dev-B").value();

    const std::string now = isotime::formatSeconds(Clock::system().now());
    const JSONValue to = JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}, {"session_id", "SB"}};
    const std::vector<DispatchE2EDevice> devices{{"dev-B", bare->publicKeys().kemPublic}};
    JSONArray messages;
    for (int i = 0; i < kMessages; ++i) {
      const DispatchE2EMeta meta{"dev-A", "request", "session:quv-mac:SB", "", now, 1, ""};
      const std::string body = JSONValue(JSONObject{{"body", std::string(kBody, static_cast<char>('a' + i % 26))}})
                                   .jsonString();
      const DispatchE2EEnvelope env = sender.seal(meta, "Title " + std::to_string(i), body, devices).value();
      messages.emplace_back(JSONObject{{"id", "msg-" + std::to_string(i)},
                                       {"kind", "request"},
                                       {"from", JSONObject{{"device_id", "dev-A"}, {"session_id", "SA"}}},
                                       {"to", to},
                                       {"created_at", now},
                                       {"enc", env.json()},
                                       {"from_keys", sender.publicKeys().json()}});
    }
    text = JSONValue(JSONObject{{"messages", std::move(messages)}, {"unread", kMessages}}).jsonString();
  }
};

// Parse, 50 bare opens, one canonical write.
std::size_t reference(const Inbox& inbox) {
  const JSONValue answer = JSONValue::parse(inbox.text).value();
  std::size_t opened = 0;
  for (const JSONValue& message : *answer.find("messages")->asArray()) {
    const auto env = DispatchE2EEnvelope::fromJSON(message.find("enc"));
    const auto keys = DispatchE2EPublicKeys::fromJSON(message.find("from_keys"));
    const DispatchE2EMeta meta{env->senderDevice, "request", "session:quv-mac:SB", "", env->sentAt, env->v, ""};
    opened += inbox.bare->open(*env, meta, *keys)->body->size();
  }
  return opened + answer.jsonString().size();
}

void receive(benchmark::State& state) {
  static const Inbox inbox;
  const auto& keys = state.range(0) ? inbox.loaded : inbox.bare;
  if (keys->receive("dispatch_inbox", inbox.text).text.find("\"verified\"") == std::string::npos) {
    state.SkipWithError("the inbox did not open");
    return;
  }
  const auto totals = bench::sideBySide(
      state, [&] { return keys->receive("dispatch_inbox", inbox.text).text.size(); }, [&] { return reference(inbox); });
  state.counters["ratio"] = totals.ratio();
  state.counters["reference_ms"] = 1000 * totals.referenceSeconds / static_cast<double>(state.iterations());
}

void replayCheck(benchmark::State& state) {
  auto store = std::make_shared<MemoryStore>();
  const double sent = static_cast<double>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::system().now().time_since_epoch()).count());
  JSONObject record;
  for (int i = 0; i < kSeenEntries; ++i) {
    record.emplace("dev-" + std::to_string(i % 40) + std::string(1, '\0') + dispatch_e2e::b64(std::to_string(i) + std::string(28, 'd')),
                   JSONObject{{"id", "msg-" + std::to_string(i)}, {"sent", sent}});
  }
  e2e_items::write(*store, DispatchE2ESeen::secretName, record);
  const JSONValue recordValue(record);
  DispatchE2ESeen seen(store);
  const std::string now = isotime::formatSeconds(Clock::system().now());
  long long next = 0;
  const auto totals = bench::sideBySide(
      state,
      [&] {
        const std::string id = "new-" + std::to_string(next++);
        return seen.check("dev-X", dispatch_e2e::b64(id + std::string(30, 'x')), id, now, now).has_value();
      },
      [&] { return recordValue.jsonString().size(); });
  state.counters["ratio"] = totals.ratio();
  state.counters["reference_ms"] = 1000 * totals.referenceSeconds / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(receive)->ArgName("stores")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(replayCheck)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
