// The shared vocabulary of end-to-end sealing: the layer's one error type, its constants, base64url, the canonical
// texts of an address and of a workgroup execution mark, and the refusal of unsealed sends. Everything here is a pure
// function of its inputs.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dispatch/e2e_texts.h"
#include "engine/json/json_value.h"

namespace quv {

// The one error of the end-to-end layer: its whole text is its description.
struct DispatchE2EError {
  std::string description;

  DispatchE2EError() = default;
  explicit DispatchE2EError(std::string text) : description(std::move(text)) {}
  explicit DispatchE2EError(std::string_view text) : description(text) {}
  explicit DispatchE2EError(const char* text) : description(text) {}
  const std::string& describe() const { return description; }
  bool operator==(const DispatchE2EError&) const = default;
};

template <class T>
using DispatchE2EResult = std::expected<T, DispatchE2EError>;

namespace dispatch_e2e {

inline constexpr std::string_view suite = e2e_texts::suite;
inline constexpr std::string_view note = e2e_texts::note;
inline constexpr std::string_view warning = e2e_texts::warning;
inline constexpr std::string_view newKey = e2e_texts::newKey;
inline constexpr std::string_view notOpened = e2e_texts::notOpened;
inline constexpr int sendTries = 3;
inline constexpr std::string_view secretName = "dispatch-e2e-key";
inline constexpr std::string_view plainRefused = e2e_texts::plainRefused;

// Base64url without padding; unb64 gives nothing for any text that b64 would not write (padding, white space, "+" or
// "/", a length of 1 more than a multiple of 4, set bits left over in the last character).
std::string b64(std::string_view bytes);
std::optional<std::string> unb64(std::string_view text);

// The canonical text of an address object ("user", "agent:<agent>", "session:<kind>:<id>", …); an absent address
// (nullptr), a non-object or an unknown "kind" is an error.
DispatchE2EResult<std::string> toString(const JSONValue* address);
// The canonical text of a workgroup execution mark ("auto=1;wg=<id>;hop=<n>"); "" for an absent or null mark.
DispatchE2EResult<std::string> execString(const JSONValue* mark);

DispatchE2EError notSent(std::string_view reason);
// Whether the arguments of a "dispatch_send" carry a message: an object with "title", "body" or "links".
bool hasContent(const JSONValue& arguments);

}  // namespace dispatch_e2e

}  // namespace quv
