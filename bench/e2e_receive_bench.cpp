// Opening an inbox answer of 50 sealed messages with 16 KiB bodies through the call filter's receiving half,
// beside a reference that uses none of our code doing the same job: simdjson's DOM parse of the answer, and for
// each message its fields decoded from base64url, the digest and Ed25519 signature checked, the key unwrapped
// (HPKE base mode, X25519 and HKDF-SHA256, RFC 9180) and title and body opened (ChaCha20-Poly1305), all with
// bare OpenSSL calls, then the parsed answer written out once (simdjson's minified text). Arg 1 gives the
// receiver its pin store and replay cache (over an in-memory secret store), as a loaded key set has them. The
// counter "ratio" is our time over the reference's (target: 1.5 at most).
//
// Beside it, one replay check against a cache of 10,000 entries, which records the new envelope and writes the
// cache back, beside writing that cache's record once with a plain loop over a std::map (the least a recording
// check costs).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <simdjson.h>

#include "engine/base/isotime.h"
#include "engine/dispatch/e2e_items.h"
#include "engine/dispatch/e2e_keys.h"
#include "openssl_calls.h"
#include "side_by_side.h"

namespace {

using namespace quv;
namespace openssl = quv::bench::openssl;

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

// The reference: the receiver's side of the inbox straight from simdjson and OpenSSL.
class BareReceive {
 public:
  BareReceive() : mine_(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, openssl::u(std::string(32, 'b')), 32)) {}
  ~BareReceive() { EVP_PKEY_free(mine_); }
  BareReceive(const BareReceive&) = delete;
  BareReceive& operator=(const BareReceive&) = delete;

  // The body bytes opened, plus the size of the answer written out; 0 when a message does not open.
  std::size_t run(const simdjson::padded_string& answer) {
    simdjson::dom::element root;
    if (parser_.parse(answer).get(root) != simdjson::SUCCESS) return 0;
    std::size_t opened = 0;
    for (simdjson::dom::element message : root["messages"].get_array()) {
      const std::size_t body = open(message);
      if (body == 0) return 0;
      opened += body;
    }
    return opened + simdjson::to_string(root).size();
  }

 private:
  static std::string_view text(simdjson::dom::element object, const char* name) {
    std::string_view out;
    return object[name].get(out) == simdjson::SUCCESS ? out : std::string_view();
  }

  // Base64url without padding, through OpenSSL's block decoder once the alphabet is mapped.
  static std::string unbase64(std::string_view text) {
    std::string standard(text);
    for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '/' : c;
    standard.append((4 - standard.size() % 4) % 4, '=');
    std::string out(standard.size() / 4 * 3, '\0');
    if (EVP_DecodeBlock(openssl::u(out), openssl::u(standard), static_cast<int>(standard.size())) < 0) return {};
    out.resize(text.size() / 4 * 3 + (text.size() % 4 == 3 ? 2 : text.size() % 4 == 2 ? 1 : 0));
    return out;
  }

  static std::string joined(std::initializer_list<std::string_view> texts) {
    std::string out;
    bool first = true;
    for (std::string_view t : texts) {
      if (!std::exchange(first, false)) out += '\0';
      out += t;
    }
    return out;
  }

  // RFC 9180's labelled steps for DHKEM(X25519, HKDF-SHA256), HKDF-SHA256 and ChaCha20-Poly1305.
  static std::string labelledExtract(std::string_view salt, std::string_view suite, std::string_view label,
                                     std::string_view ikm) {
    std::string input = "HPKE-v1";
    input.append(suite).append(label).append(ikm);
    return openssl::extract(salt, input);
  }
  static std::string labelledExpand(std::string_view prk, std::string_view suite, std::string_view label,
                                    std::string_view info, std::size_t length) {
    std::string input{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    input.append("HPKE-v1").append(suite).append(label).append(info);
    return openssl::expand(prk, input, length);
  }
  std::string unwrap(std::string_view enc, std::string_view info, std::string_view aad, std::string_view wrapped) const {
    static constexpr std::string_view kem("KEM\x00\x20", 5), hpke("HPKE\x00\x20\x00\x01\x00\x03", 10);
    const std::string dh = openssl::agree(mine_, enc);
    const std::string prk = labelledExtract({}, kem, "eae_prk", dh);
    const std::string shared = labelledExpand(prk, kem, "shared_secret", std::string(enc) + minePublic_, 32);
    std::string context(1, '\0');
    context.append(labelledExtract({}, hpke, "psk_id_hash", {})).append(labelledExtract({}, hpke, "info_hash", info));
    const std::string secret = labelledExtract(shared, hpke, "secret", {});
    return openssl::aead(false, labelledExpand(secret, hpke, "key", context, 32),
                         labelledExpand(secret, hpke, "base_nonce", context, 12), aad, wrapped);
  }

  std::size_t open(simdjson::dom::element message) const {
    const simdjson::dom::element env = message["enc"], to = message["to"];
    const std::string_view sender = text(env, "sender_device"), sentAt = text(env, "sent_at"),
                           kind = text(message, "kind");
    int64_t v = 1;
    if (env["v"].get(v) != simdjson::SUCCESS) v = 1;
    const std::string version = v == 2 ? "quv-dispatch-e2e/2" : "quv-dispatch-e2e/1";
    const std::string address =
        std::string(text(to, "kind")) + ":" + std::string(text(to, "client_kind")) + ":" + std::string(text(to, "session_id"));
    const std::string ctx = joined({sender, kind, address, "", sentAt});
    const auto label = [&](std::string_view part, std::string_view data) {
      return version + "/" + std::string(part) + std::string(1, '\0') + std::string(data);
    };

    const std::string titleBox = unbase64(text(env, "title_ct")), bodyBox = unbase64(text(env, "ct"));
    const std::string sum = unbase64(text(env, "ct_sha256"));
    if (openssl::sha256(bodyBox) != sum) return 0;
    const std::string signedBytes = label("sig", ctx) + std::string(1, '\0') + openssl::sha256(titleBox) + sum;
    if (!openssl::verify(unbase64(text(message["from_keys"], "sign_public")), unbase64(text(env, "sig")), signedBytes)) {
      return 0;
    }
    for (simdjson::dom::element r : env["recipients"].get_array()) {
      if (text(r, "device_id") != "dev-B") continue;
      const std::string key = unwrap(unbase64(text(r, "enc")), version + "/hpke",
                                     label("wrap", joined({sender, "dev-B", kind, address, "", sentAt})),
                                     unbase64(text(r, "wrapped_key")));
      if (key.size() != 32 || titleBox.size() < 28 || bodyBox.size() < 28) return 0;
      const std::string title = openssl::aead(false, key, titleBox.substr(0, 12), label("title", ctx), titleBox.substr(12));
      const std::string body = openssl::aead(false, key, bodyBox.substr(0, 12), label("body", ctx), bodyBox.substr(12));
      return title.empty() ? 0 : body.size();
    }
    return 0;
  }

  simdjson::dom::parser parser_;
  EVP_PKEY* mine_;
  std::string minePublic_ = openssl::publicOf(EVP_PKEY_X25519, std::string(32, 'b'));
};

void receive(benchmark::State& state) {
  static const Inbox inbox;
  const auto& keys = state.range(0) ? inbox.loaded : inbox.bare;
  if (keys->receive("dispatch_inbox", inbox.text).text.find("\"verified\"") == std::string::npos) {
    state.SkipWithError("the inbox did not open");
    return;
  }
  const simdjson::padded_string padded(inbox.text);
  BareReceive reference;
  if (reference.run(padded) < kMessages * kBody) {
    state.SkipWithError("the reference did not open the inbox");
    return;
  }
  const auto totals = bench::sideBySide(
      state, [&] { return keys->receive("dispatch_inbox", inbox.text).text.size(); }, [&] { return reference.run(padded); });
  state.counters["ratio"] = totals.ratio();
  state.counters["reference_ms"] = 1000 * totals.referenceSeconds / static_cast<double>(state.iterations());
}

// A JSON string of `text` (quotes, backslashes and control characters escaped) appended to `out`.
void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// The cache's record written by a plain loop over a std::map, keys in order, as the cache writes it.
std::string plainRecord(const std::map<std::string, std::string>& entries, long long sent) {
  std::string out = "{";
  const std::string sentText = std::to_string(sent);
  for (const auto& [key, id] : entries) {
    if (out.size() > 1) out += ',';
    appendQuoted(out, key);
    out += ":{\"id\":";
    appendQuoted(out, id);
    out += ",\"sent\":";
    out += sentText;
    out += '}';
  }
  out += '}';
  return out;
}

void replayCheck(benchmark::State& state) {
  auto store = std::make_shared<MemoryStore>();
  const double sent = static_cast<double>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::system().now().time_since_epoch()).count());
  JSONObject record;
  std::map<std::string, std::string> plain;  // the reference's copy: key to id
  for (int i = 0; i < kSeenEntries; ++i) {
    std::string key = "dev-" + std::to_string(i % 40) + std::string(1, '\0') +
                      dispatch_e2e::b64(std::to_string(i) + std::string(28, 'd'));
    record.emplace(key, JSONObject{{"id", "msg-" + std::to_string(i)}, {"sent", sent}});
    plain.emplace(std::move(key), "msg-" + std::to_string(i));
  }
  e2e_items::write(*store, DispatchE2ESeen::secretName, record);
  if (JSONValue(record).jsonString() != plainRecord(plain, static_cast<long long>(sent))) {
    state.SkipWithError("the plain record is not the cache's record");
    return;
  }
  DispatchE2ESeen seen(store);
  const std::string now = isotime::formatSeconds(Clock::system().now());
  long long next = 0;
  const auto totals = bench::sideBySide(
      state,
      [&] {
        const std::string id = "new-" + std::to_string(next++);
        return seen.check("dev-X", dispatch_e2e::b64(id + std::string(30, 'x')), id, now, now).has_value();
      },
      [&] { return plainRecord(plain, static_cast<long long>(sent)).size(); });
  state.counters["ratio"] = totals.ratio();
  state.counters["reference_ms"] = 1000 * totals.referenceSeconds / static_cast<double>(state.iterations());
}

// Said in the run's header, beside the machine.
const bool kReferenceSaid =
    (benchmark::AddCustomContext("reference", "receive: simdjson DOM and bare OpenSSL opening the same inbox; replayCheck: "
                                              "a plain loop writing the cache's record (counter reference_ms)"),
     true);

}  // namespace

BENCHMARK(receive)->ArgName("stores")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(replayCheck)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
