// Every text of the end-to-end layer: its constants, its refusals and its warnings, English (the model reads them).
// Texts with a variable part are built by the functions below.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quv::e2e_texts {

inline constexpr std::string_view suite = "quv-e2e-1";
inline constexpr std::string_view note = "quv_e2e";
inline constexpr std::string_view warning = "quv_e2e_warning";
// The sender's keys of an opened message whose keys differ from its device's pin: {"device_id", "keys"}.
inline constexpr std::string_view newKey = "quv_e2e_new_key";
inline constexpr std::string_view notOpened = "[encrypted message not opened]";
inline constexpr std::string_view plainRefused = "session messages are always encrypted, so nothing was sent";

// Addresses and execution marks.
std::string unknownAddressKind(std::string_view kind);  // e2e: unknown address kind "<kind>"
inline constexpr std::string_view executionNotObject = "e2e: execution is not an object";
inline constexpr std::string_view executionAuto = "e2e: execution.auto is not true or false";
inline constexpr std::string_view executionWorkgroup = "e2e: execution.workgroup_id is missing";
inline constexpr std::string_view executionHopNotWhole = "e2e: execution.hop is not a whole number";
inline constexpr std::string_view executionHopNegative = "e2e: execution.hop is negative";
inline constexpr std::string_view executionHopNotNumber = "e2e: execution.hop is not a number";

// Refused sends: "dispatch: not sent — <reason>; <plainRefused>".
std::string notSent(std::string_view reason);
std::string noKeyReason(std::string_view reason);  // this device has no e2e key (<reason>)

// The device key.
inline constexpr std::string_view badStoredKey = "e2e: the stored key is not an quv-e2e-1 key";
inline constexpr std::string_view keyNotReady = "the e2e key is not ready yet";

// Sends through the call filter.
inline constexpr std::string_view badShape =
    "dispatch: not sent \u2014 dispatch_send needs to, title and body (and no enc with them); session messages are "
    "always encrypted, so nothing was sent";
std::string workgroupsFailed(std::string_view answer);  // e2e: workgroups: <answer>
inline constexpr std::string_view unexpectedWorkgroups = "e2e: unexpected dispatch_workgroups answer";
std::string sessionsFailed(std::string_view answer);  // e2e: receiving sessions: <answer>
inline constexpr std::string_view unexpectedSessions = "e2e: unexpected dispatch_sessions answer";
std::string keyless(std::size_t count);  // <n> receiving session(s) have no e2e key (…)
inline constexpr std::string_view noReceiver =
    "dispatch: not sent \u2014 no active session has that address (dispatch_sessions lists them)";
std::string encryptedFor(std::size_t devices);  // encrypted for <n> device(s)
std::string warnings(const std::vector<std::string>& each);  // the warnings joined with "; "

// Received messages.
inline constexpr std::string_view verified = "verified";
// The verdict of a message that opened under keys other than the ones pinned for its sender's device.
inline constexpr std::string_view keyNotPinned = "unverified: the sender device's key is not the pinned one";
inline constexpr std::string_view ownIDForeignKeys =
    "e2e: the message names this device as its sender but does not carry this device's keys";
std::string rejected(std::string_view reason);        // rejected: <reason>
std::string readNotOpened(std::string_view reason);   // the message could not be opened (<reason>) — it is not shown
bool isReadNotOpened(std::string_view answer);       // whether a read answer is that refusal
inline constexpr std::string_view badEnvelope = "bad envelope";
inline constexpr std::string_view senderKeysMissing = "the sender's keys are missing";
inline constexpr std::string_view senderDeviceMismatch = "the sender device does not match";
inline constexpr std::string_view bodyMissing = "the body is missing";
inline constexpr std::string_view badBodyPart = "the body part is not {\"body\": ...}";

// Sealing.
std::string deviceCount(std::size_t count);      // e2e: <n> receiving devices (1 to 64)
std::string titleSize(std::size_t bytes);        // e2e: title of <n> bytes (1 to 800)
std::string bodySize(std::size_t bytes);         // e2e: body part of <n> bytes (128 KiB at most)
std::string notX25519(std::string_view device);  // e2e: device <id> key is not an X25519 key

// Opening.
std::string unknownSuite(std::string_view suite);  // e2e: unknown suite "<suite>"
inline constexpr std::string_view senderOrTime = "e2e: sender or time does not match the message";
inline constexpr std::string_view badTitleCT = "e2e: bad title_ct";
inline constexpr std::string_view badDigest = "e2e: bad ct_sha256";
inline constexpr std::string_view badCT = "e2e: bad ct";
inline constexpr std::string_view digestMismatch = "e2e: ct does not match ct_sha256";
inline constexpr std::string_view badSigningKey = "e2e: bad sender signing key";
inline constexpr std::string_view badSignature = "e2e: signature check failed";
inline constexpr std::string_view notForMe = "e2e: the message is not encrypted for this device";
inline constexpr std::string_view badWrappedKey = "e2e: bad wrapped key";
inline constexpr std::string_view keyDoesNotOpen = "e2e: the content key does not open";
std::string tooShort(std::string_view part);     // e2e: <title|body> too short
std::string doesNotOpen(std::string_view part);  // e2e: the <title|body> does not open

// Pinned keys of other devices.
inline constexpr std::string_view keyChangedHead = "the e2e key of device ";
std::string keyChanged(std::string_view device);  // the e2e key of device <first
                                                  // 8 characters> changed …

// The replay cache.
inline constexpr std::string_view sentAtUnreadable = "e2e: sent_at does not read";
inline constexpr std::string_view sentAtTooOld = "e2e: sent_at is older than 30 days, so a replay cannot be told";
std::string replay(std::string_view firstID);  // e2e: replay — … as message
                                               // <first 36 characters>
std::string timeSkew(long long minutes);       // the message time differs … (<n> min)

}  // namespace quv::e2e_texts
