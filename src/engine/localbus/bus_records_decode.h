// Decoding the bus records from any JSON view (json_view.h), so the registry reads registration files straight from the
// parser's document. Each object is read in one pass over its members.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_members.h"
#include "engine/localbus/bus_records.h"

namespace quv::bus_records {

// The members of one object under the given names (the last of a repeated key; null counts as absent). Each
// key is first compared with the name after the one matched last: with the names in sorted order, as the files
// write their keys, every key matches at the first try.
template <class View, std::size_t N>
std::array<std::optional<View>, N> membersNamed(const View& object, const std::array<std::string_view, N>& names) {
  std::array<std::optional<View>, N> found;
  std::size_t next = 0;
  object.forEachMember([&](std::string_view key, const View& value) {
    for (std::size_t tried = 0, i = next; tried < N; ++tried, i = i + 1 == N ? 0 : i + 1) {
      if (key == names[i]) {
        if (value.isNull()) {
          found[i].reset();
        } else {
          found[i].emplace(value);
        }
        next = i + 1 == N ? 0 : i + 1;
        break;
      }
    }
    return true;
  });
  return found;
}

// A present member must be a string; a missing one is nothing.
template <class View>
bool readOptional(const std::optional<View>& member, std::optional<std::string>& out) {
  if (!member) return true;
  const auto text = member->string();
  if (!text) return false;
  out.emplace(*text);
  return true;
}

template <class View>
bool readRequired(const std::optional<View>& member, std::string& out) {
  const auto text = member ? member->string() : std::nullopt;
  if (!text) return false;
  out.assign(*text);
  return true;
}

template <class View>
bool readWhole(const std::optional<View>& member, std::int64_t& out) {
  const auto number = member ? member->number() : std::nullopt;
  const auto whole = number ? json_members::storedWholeNumber(*number) : std::nullopt;
  if (!whole) return false;
  out = *whole;
  return true;
}

// The keys read last in one list of sessions, which the next session shares when it publishes the same.
template <class View>
struct LastKeys {
  std::optional<View> view;
  std::optional<BusKeys> keys;
};

// Keys read from the parser's document keep their canonical text, shared with the keys read last when both are
// written alike; from any other view, the value. The text is written into the thread's scratch buffer first, so the
// copy kept is allocated once at its size.
template <class View>
BusKeys keysFrom(const View& view, LastKeys<View>* last) {
  if constexpr (requires(std::string& out, const View& other) {
                  view.appendJSON(out);
                  view.sameFlat(other);
                }) {
    if (last && last->keys && view.sameFlat(*last->view)) return *last->keys;
    thread_local std::string scratch;
    scratch.clear();
    if (view.appendJSON(scratch)) {
      BusKeys keys = last && last->keys && last->keys->holdsText(scratch) ? *last->keys
                                                                          : BusKeys::fromCanonicalText(scratch);
      if (last) {
        last->view.emplace(view);
        last->keys.emplace(keys);
      }
      return keys;
    }
  }
  return BusKeys(view.value());
}

// Decodes straight into `session`, a new record, so a listing fills its list in place; false when a required key is
// missing or a key has the wrong type (then `session` holds part of the record). `last`, when given, are the keys read
// last in the same list, which these keys may share.
template <class View>
bool decodeSessionInto(const View& view, BusSession& session, LastKeys<View>* last = nullptr) {
  if (!view.isObject()) return false;
  enum { activeSince, agent, capabilities, clientKind, deviceId, e2e, lastSeenAt, mode, persona, sessionId, workspace };
  static constexpr std::array<std::string_view, 11> names = {"active_since", "agent",        "capabilities", "client_kind",
                                                             "device_id",    "e2e",          "last_seen_at", "mode",
                                                             "persona",      "session_id",   "workspace"};
  const auto m = membersNamed(view, names);
  if (!readRequired(m[clientKind], session.clientKind) || !readRequired(m[sessionId], session.sessionId) ||
      !readOptional(m[agent], session.agent) || !readOptional(m[persona], session.persona) ||
      !readOptional(m[workspace], session.workspace) || !readOptional(m[mode], session.mode) ||
      !readRequired(m[deviceId], session.deviceId) || !readRequired(m[activeSince], session.activeSince) ||
      !readRequired(m[lastSeenAt], session.lastSeenAt)) {
    return false;
  }
  if (!m[capabilities] || !m[capabilities]->isArray()) return false;
  session.capabilities.reserve(m[capabilities]->size());
  const bool allText = m[capabilities]->forEach([&](const View& element) {
    const auto text = element.string();
    if (text) session.capabilities.emplace_back(*text);
    return text.has_value();
  });
  if (!allText) return false;
  if (m[e2e]) session.e2e.emplace(keysFrom(*m[e2e], last));
  return true;
}

template <class View>
std::optional<BusSession> decodeSession(const View& view) {
  std::optional<BusSession> session(std::in_place);
  if (!decodeSessionInto(view, *session)) session.reset();
  return session;
}

// Decodes straight into `registration`, a new record; false when a key is missing or has the wrong type.
template <class View>
bool decodeRegistrationInto(const View& view, BusRegistration& registration) {
  if (!view.isObject()) return false;
  enum { address, clientKind, endpoint, pid, sessions, token, updatedAt, v };
  static constexpr std::array<std::string_view, 8> names = {"address",  "client_kind", "endpoint",   "pid",
                                                            "sessions", "token",       "updated_at", "v"};
  const auto m = membersNamed(view, names);
  if (!readWhole(m[v], registration.v) || !readRequired(m[endpoint], registration.endpoint) ||
      !readRequired(m[clientKind], registration.clientKind) || !readWhole(m[pid], registration.pid) ||
      !readRequired(m[address], registration.address) || !readRequired(m[token], registration.token) ||
      !readRequired(m[updatedAt], registration.updatedAt)) {
    return false;
  }
  if (!m[sessions] || !m[sessions]->isArray()) return false;
  registration.sessions.reserve(m[sessions]->size());
  LastKeys<View> last;
  return m[sessions]->forEach(
      [&](const View& element) { return decodeSessionInto(element, registration.sessions.emplace_back(), &last); });
}

template <class View>
std::optional<BusRegistration> decodeRegistration(const View& view) {
  std::optional<BusRegistration> registration(std::in_place);
  if (!decodeRegistrationInto(view, *registration)) registration.reset();
  return registration;
}

}  // namespace quv::bus_records
