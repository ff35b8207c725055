#include "core/remote/remote_events.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace quv {

namespace {

using Kind = SessionEvent::Kind;

// Whether the value's canonical text can be written (every number finite).
bool encodable(const JSONValue& value) {
  switch (value.kind()) {
    case JSONValue::Kind::number: return std::isfinite(*value.asNumber());
    case JSONValue::Kind::array:
      return std::all_of(value.asArray()->begin(), value.asArray()->end(), encodable);
    case JSONValue::Kind::object:
      return std::all_of(value.asObject()->begin(), value.asObject()->end(),
                         [](const auto& member) { return encodable(member.second); });
    default: return true;
  }
}

// Takes a member out of an object.
std::optional<JSONValue> take(JSONObject& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end()) return std::nullopt;
  JSONValue value = std::move(it->second);
  o.erase(it);
  return value;
}

void cleanBlocks(JSONObject& o) {
  auto it = o.find("blocks");
  if (it == o.end() || !it->second.isArray()) return;
  JSONArray& blocks = *it->second.asArray();
  std::erase_if(blocks, [](const JSONValue& block) {
    const JSONValue* type = block.find("type");
    return type != nullptr && type->isString() && *type->asString() == "redacted_thinking";
  });
  for (auto& block : blocks) {
    if (auto* members = block.asObject()) members->erase("signature");
  }
}

}  // namespace

std::optional<JSONValue> RemoteEvents::wire(const SessionEvent& record) {
  switch (record.type) {
    case Kind::header:
    case Kind::permission:
    case Kind::dispatchName:
    case Kind::persona: return std::nullopt;
    default: break;
  }
  JSONValue value = record.toJSON();
  JSONObject* o = value.asObject();
  if (o == nullptr || !encodable(value)) return std::nullopt;
  switch (record.type) {
    case Kind::systemInit: {
      JSONObject init;
      for (std::string_view key : {"session_id", "model", "cwd", "permission_mode"}) {
        if (auto member = take(*o, key)) init.emplace(std::string(key), std::move(*member));
      }
      (*o)["init"] = std::move(init);
      break;
    }
    case Kind::user:
    case Kind::assistant:
      (*o)["role"] = record.type == Kind::user ? "user" : "assistant";
      cleanBlocks(*o);
      break;
    case Kind::result: {
      auto it = o->find("result");
      if (it == o->end()) break;
      JSONObject* result = it->second.asObject();
      if (result == nullptr) break;
      const JSONValue* subtype = it->second.find("subtype");
      if (subtype != nullptr && subtype->isString() && *subtype->asString() == "cancelled") {
        (*result)["subtype"] = "error";
        if (!result->contains("terminal_reason")) (*result)["terminal_reason"] = "interrupted";
      }
      break;
    }
    case Kind::compact: {
      auto payload = take(*o, "payload");
      auto messages = take(*o, "compact_messages");
      JSONValue trigger = "auto";
      if (payload) {
        if (const JSONValue* given = payload->find("trigger")) trigger = *given;
      }
      (*o)["compact"] = JSONObject{{"messages", messages ? std::move(*messages) : JSONValue(JSONArray{})},
                                   {"trigger", std::move(trigger)}};
      break;
    }
    case Kind::taskStarted:
    case Kind::taskUpdated:
      if (auto task = take(*o, "task")) (*o)["payload"] = std::move(*task);
      break;
    default: break;
  }
  return value;
}

std::string RemoteEvents::text(const JSONValue& wire) {
  std::string out = wire.jsonString();
  if (out.size() <= maxEventBytes) return out;
  JSONObject stub{{"truncated", true}};
  for (std::string_view key : {"timestamp", "type", "uuid"}) {
    if (const JSONValue* member = wire.find(key)) stub.emplace(std::string(key), *member);
  }
  return JSONValue(std::move(stub)).jsonString();
}

std::vector<std::string> RemoteEvents::history(const std::vector<SessionEvent>& records) {
  std::vector<std::string> kept;
  std::size_t bytes = 0;
  for (auto it = records.rbegin(); it != records.rend() && kept.size() < historyMaxEvents; ++it) {
    auto value = wire(*it);
    if (!value) continue;
    std::string entry = text(*value);
    if (bytes + entry.size() > historyMaxBytes) break;
    bytes += entry.size();
    kept.push_back(std::move(entry));
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

namespace {

constexpr char esc = '\x1b';
constexpr char bel = '\x07';

// The last three cleaning steps as one chain of small state machines, fed the output of the first step
// a byte at a time: control sequences, then two-character escapes, then carriage returns. Each holds back
// only what may still turn out to be part of a match.
class EscapeChain {
 public:
  explicit EscapeChain(std::string& out) : out_(out) {}

  // Nothing is held back: bytes other than ESC and CR pass straight through.
  bool idle() const { return csi_ == Csi::none && !escHeld_; }

  void put(char c) {
    switch (csi_) {
      case Csi::none:
        if (c == esc) {
          csi_ = Csi::escape;
          return;
        }
        return putTwo(c);
      case Csi::escape:
        if (c == '[') {
          csi_ = Csi::params;
          held_ = 0;
          return;
        }
        csi_ = Csi::none;
        putTwo(esc);
        return put(c);
      case Csi::params:
        if (isParam(c)) return hold(c);
        if (isIntermediate(c)) {
          csi_ = Csi::intermediates;
          return hold(c);
        }
        [[fallthrough]];
      case Csi::intermediates:
        if (isIntermediate(c)) return hold(c);
        if (isFinal(c)) {
          csi_ = Csi::none;  // a whole control sequence: dropped
          return;
        }
        // Not a control sequence: ESC "[" and what followed go on as they were, then this byte again.
        csi_ = Csi::none;
        putTwo(esc);
        putTwo('[');
        for (std::size_t i = 0; i < held_; ++i) putTwo(heldBytes_[i]);
        held_ = 0;
        return put(c);
    }
  }

  void finish() {
    if (csi_ == Csi::escape) putTwo(esc);
    if (csi_ == Csi::params || csi_ == Csi::intermediates) {
      putTwo(esc);
      putTwo('[');
      for (std::size_t i = 0; i < held_; ++i) putTwo(heldBytes_[i]);
    }
    csi_ = Csi::none;
    held_ = 0;
    if (escHeld_) out_.push_back(esc);
    escHeld_ = false;
  }

 private:
  enum class Csi { none, escape, params, intermediates };
  static bool isParam(char c) { return (c >= '0' && c <= '9') || c == ';' || c == '?'; }
  static bool isIntermediate(char c) { return c >= ' ' && c <= '/'; }
  static bool isFinal(char c) { return c >= '@' && c <= '~'; }

  void hold(char c) {
    if (held_ == heldBytes_.size()) heldBytes_.resize(heldBytes_.size() * 2 + 16);
    heldBytes_[held_++] = c;
  }

  // Two-character escapes, then carriage returns.
  void putTwo(char c) {
    if (escHeld_) {
      escHeld_ = false;
      if (c >= '@' && c <= '_') return;
      out_.push_back(esc);
    }
    if (c == esc) {
      escHeld_ = true;
    } else if (c != '\r') {
      out_.push_back(c);
    }
  }

  std::string& out_;
  Csi csi_ = Csi::none;
  std::string heldBytes_;
  std::size_t held_ = 0;
  bool escHeld_ = false;
};

// A whole control sequence at `p` (ESC "[" params intermediates final): its end, or nullptr.
const char* controlSequenceEnd(const char* p, const char* end) {
  const char* q = p + 2;
  while (q < end && ((*q >= '0' && *q <= '9') || *q == ';' || *q == '?')) ++q;
  while (q < end && *q >= ' ' && *q <= '/') ++q;
  return q < end && *q >= '@' && *q <= '~' ? q + 1 : nullptr;
}

}  // namespace

std::string RemoteEvents::plain(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  EscapeChain chain(out);
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    if (chain.idle()) {
      // The common case: plain bytes up to the next ESC are copied as they are, less their CRs.
      const char* escape = static_cast<const char*>(std::memchr(p, esc, static_cast<std::size_t>(end - p)));
      const char* run = escape != nullptr ? escape : end;
      while (p < run) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(run - p)));
        const char* stop = cr != nullptr ? cr : run;
        out.append(p, stop);
        p = cr != nullptr ? cr + 1 : run;
      }
      if (p == end) break;
      // With nothing held back, a whole control sequence in the input is one the chain would drop.
      if (end - p >= 2 && p[1] == '[') {
        if (const char* after = controlSequenceEnd(p, end)) {
          p = after;
          continue;
        }
      }
    }
    const char c = *p;
    if (c == esc && end - p >= 2 && p[1] == ']') {
      // An operating-system command runs to the first BEL or ESC; it is one when that is BEL or ESC "\".
      const char* stop = p + 2;
      while (stop < end && *stop != bel && *stop != esc) ++stop;
      if (stop < end && *stop == bel) {
        p = stop + 1;
        continue;
      }
      if (stop + 1 < end && *stop == esc && stop[1] == '\\') {
        p = stop + 2;
        continue;
      }
    }
    chain.put(c);
    ++p;
  }
  chain.finish();
  return out;
}

}  // namespace quv
