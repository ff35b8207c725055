// The "mcp_servers" reader on arbitrary input: the bytes as JSON text, and the bytes as choices that build
// an array of server objects from the setting's own keys and telling values, so that inputs reach the rules
// behind the first checks. Nothing may crash, every refusal is an "mcp: " message, and every accepted server
// reads back equal from its settings object.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/mcp/mcp_config.h"

namespace {

// Prints the JSON value under test, not the fuzzer's bytes, because a built array can't be read
// off those bytes; the abort is what the fuzzer records as a failure.
void check(bool condition, const char* what, const quv::JSONValue& input) {
  if (!condition) {
    std::fprintf(stderr, "mcp config fuzz: %s\ninput: %s\n", what, input.jsonString().c_str());
    std::abort();
  }
}

// A refusal is a normal outcome here, so only its message prefix is checked and there is nothing
// to read back.
void parseAndRoundTrip(const quv::JSONValue& value) {
  auto servers = quv::mcp_config::parse(value);
  if (!servers) {
    const std::string& message = servers.error().message;
    check(message.starts_with("mcp: "), "a refusal is an mcp message", value);
    return;
  }
  for (const auto& server : *servers) {
    // The reader takes a list, so each server is wrapped in an array of its own before it is read
    // again.
    auto again = quv::mcp_config::parse(quv::JSONValue(quv::JSONArray{server.json()}));
    check(again && again->size() == 1 && again->front() == server, "an accepted server reads back equal", value);
  }
}

// Reads choices from the input bytes; 0 once they run out.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // count must not be zero, since it is the divisor. A byte of 200 with a count of 12 gives 8.
  // Once the bytes run out the position stays put and the 0 picks the first option, or a loop
  // count of none, so the builders below still finish.
  std::size_t next(std::size_t count) { return at_ < size_ ? data_[at_++] % count : 0; }
  bool more() const { return at_ < size_; }

 private:
  // Borrowed from the caller, so the bytes must outlive this object.
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

quv::JSONValue value(Choices& c, int depth = 0) {
  static const char* const texts[] = {"",
                                      "org",
                                      "a",
                                      "a.b",
                                      "a__b",
                                      "x_",
                                      "caf\xC3\xA9",
                                      "client-1",
                                      "-c",
                                      "npx",
                                      "https://h.example/mcp",
                                      "http://127.0.0.1:9/mcp",
                                      "http://127.evil.example/mcp",
                                      "http://[::1]/mcp",
                                      "http://h.example/mcp/bugs/",
                                      "file:///x",
                                      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
                                      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                                      "Authorization",
                                      "a\r\nb"};
  // Arrays and objects can be picked only at depths 0 and 1; from depth 2 the count of 5 leaves
  // cases 0 to 4, which ends the recursion. With 7, a choice of 6 lands in the default.
  switch (c.next(depth > 1 ? 5 : 7)) {
    case 0:
      return texts[c.next(std::size(texts))];
    case 1:
      return c.next(2) == 1;
    case 2:
      return quv::JSONValue();
    case 3:
      return static_cast<double>(c.next(5));
    // Texts hold two of the cases, which raises their share.
    case 4:
      return texts[c.next(std::size(texts))];
    case 5: {
      quv::JSONArray items;
      for (std::size_t n = c.next(4); n > 0; --n) items.push_back(value(c, depth + 1));
      return items;
    }
    default: {
      quv::JSONObject members;
      // A key drawn twice keeps its last value, so the object may have fewer than n members.
      for (std::size_t n = c.next(4); n > 0; --n)
        members.insert_or_assign(texts[c.next(std::size(texts))], value(c, depth + 1));
      return members;
    }
  }
}

quv::JSONValue servers(Choices& c) {
  static const char* const keys[] = {
      "name",     "command",        "args",           "env",      "url",    "headers", "auth",
      "dispatch", "tls_pin_sha256", "auth_client_id", "disabled", "timeout"};
  quv::JSONArray list;
  // Every pass uses up at least one byte, so the loop ends even before the cap of six entries.
  while (c.more() && list.size() < 6) {
    // A byte divisible by 12, such as 24, adds an arbitrary value in place of a server object; 25
    // goes on to build one.
    if (c.next(12) == 0) {
      list.push_back(value(c));
      continue;
    }
    quv::JSONObject server;
    // Draws one to six members, each pairing a known key with a value of any kind.
    for (std::size_t n = 1 + c.next(6); n > 0; --n) server.insert_or_assign(keys[c.next(std::size(keys))], value(c));
    list.push_back(std::move(server));
  }
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto text = quv::JSONValue::parse(std::string_view(reinterpret_cast<const char*>(data), size))) {
    parseAndRoundTrip(*text);
  }
  Choices choices(data, size);
  // Runs whether or not the bytes were JSON; empty input gives an empty list.
  parseAndRoundTrip(servers(choices));
  return 0;
}
