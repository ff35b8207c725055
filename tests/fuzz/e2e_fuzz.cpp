// The end-to-end layer on arbitrary input: base64url, addresses and execution marks, envelopes read from JSON and
// opened (a sealed envelope with one field replaced by the input), public keys, and the replay cache's time texts.
// Nothing may crash; every refusal of the layer must be one of its "e2e: " texts; a text that base64url accepts
// must be the one spelling of its bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "engine/account/secret_store.h"
#include "engine/dispatch/e2e.h"
#include "engine/dispatch/e2e_keys.h"

namespace {

void check(bool condition, const char* what, std::string_view input) {
  if (!condition) {
    std::fprintf(stderr, "e2e fuzz: %s\ninput: %.*s\n", what, static_cast<int>(input.size()), input.data());
    std::abort();
  }
}

bool isLayerText(const quv::DispatchE2EError& error) { return error.description.starts_with("e2e: "); }

class MemoryStore final : public quv::SecretStore {
 public:
  quv::SecretResult<std::optional<std::string>> read(std::string_view) override { return value_; }
  quv::SecretResult<void> write(std::string_view, std::string_view bytes) override {
    value_ = std::string(bytes);
    return {};
  }
  quv::SecretResult<void> remove(std::string_view) override {
    value_.reset();
    return {};
  }

 private:
  std::optional<std::string> value_;
};

struct Fixture {
  quv::DispatchE2EKeys sender =
      quv::DispatchE2EKeys::make("dev-sender", std::string(32, 's'), std::string(32, 'S')).value();
  quv::DispatchE2EKeys receiver =
      quv::DispatchE2EKeys::make("dev-receiver", std::string(32, 'r'), std::string(32, 'R')).value();
  quv::DispatchE2EMeta meta{"dev-sender", "request", "user", "", "2026-01-02T03:04:05Z", 1, ""};
  quv::DispatchE2EEnvelope env =
      sender.seal(meta, "title", "body", {{receiver.device(), receiver.publicKeys().kemPublic}}).value();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const Fixture f;

  if (const auto bytes = quv::dispatch_e2e::unb64(input)) {
    check(quv::dispatch_e2e::b64(*bytes) == input, "an accepted base64url text is not the canonical one", input);
  }
  check(quv::dispatch_e2e::unb64(quv::dispatch_e2e::b64(input)) == std::string(input), "base64url does not round-trip",
        input);

  const auto parsed = quv::JSONValue::parse(input);
  if (parsed) {
    if (const auto address = quv::dispatch_e2e::toString(&*parsed); !address) {
      check(isLayerText(address.error()), "an address refusal without the layer's prefix", input);
    }
    if (const auto mark = quv::dispatch_e2e::execString(&*parsed); !mark) {
      check(isLayerText(mark.error()), "a mark refusal without the layer's prefix", input);
    }
    (void)quv::DispatchE2EPublicKeys::fromJSON(&*parsed);
    if (const auto env = quv::DispatchE2EEnvelope::fromJSON(&*parsed)) {
      const auto opened = f.receiver.open(*env, f.meta, f.sender.publicKeys());
      check(!opened || env->sig == f.env.sig, "an envelope opened under another signature", input);
      check(opened || isLayerText(opened.error()), "a refusal without the layer's prefix", input);
    }
  }

  // One field of a sealed envelope replaced by the input.
  quv::DispatchE2EEnvelope env = f.env;
  const std::string text(input);
  switch (size % 6) {
    case 0:
      env.titleCT = text;
      break;
    case 1:
      env.ct = text;
      break;
    case 2:
      env.ctSHA256 = text;
      break;
    case 3:
      env.sig = text;
      break;
    case 4:
      env.recipients[0].enc = text;
      break;
    default:
      env.recipients[0].wrappedKey = text;
      break;
  }
  const auto opened = f.receiver.open(env, f.meta, f.sender.publicKeys());
  check(opened || isLayerText(opened.error()), "a refusal without the layer's prefix", input);
  if (opened && size % 6 != 1) check(opened->title == "title", "a changed envelope opened to another title", input);

  // The replay cache reads any time text without crashing; a refusal is one of its texts.
  quv::DispatchE2ESeen seen(std::make_shared<MemoryStore>());
  if (const auto result = seen.check("s", text, "id", text, text); !result) {
    check(isLayerText(result.error()), "a replay refusal without the layer's prefix", input);
  }
  return 0;
}
