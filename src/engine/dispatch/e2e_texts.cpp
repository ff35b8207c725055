/*
 * Builds the texts that have a variable part by joining fixed words with the values given, without
 * checking those values or keeping state. The call filter puts them into answers, and openMessage
 * and the replay cache use them for refusals and warnings. readNotOpened and isReadNotOpened
 * belong together: the second recognises what the first builds.
 */
#include "engine/dispatch/e2e_texts.h"

#include "engine/base/text.h"

namespace quv::e2e_texts {

namespace {

std::string number(unsigned long long n) { return std::to_string(n); }

}  // namespace

std::string unknownAddressKind(std::string_view kind) {
  return "e2e: unknown address kind \"" + std::string(kind) + "\"";
}

std::string notSent(std::string_view reason) {
  return "dispatch: not sent \u2014 " + std::string(reason) + "; " + std::string(plainRefused);
}

std::string noKeyReason(std::string_view reason) { return "this device has no e2e key (" + std::string(reason) + ")"; }

std::string workgroupsFailed(std::string_view answer) { return "e2e: workgroups: " + std::string(answer); }
std::string sessionsFailed(std::string_view answer) { return "e2e: receiving sessions: " + std::string(answer); }
std::string keyless(std::size_t count) {
  return number(count) + " receiving session(s) have no e2e key (an quv program without encryption yet)";
}
std::string encryptedFor(std::size_t devices) { return "encrypted for " + number(devices) + " device(s)"; }
// An empty list gives "". The separator depends on text already written, so "a" and "b" become "a;
// b".
std::string warnings(const std::vector<std::string>& each) {
  std::string out;
  for (const std::string& warning : each) {
    if (!out.empty()) out += "; ";
    out += warning;
  }
  return out;
}

std::string rejected(std::string_view reason) { return "rejected: " + std::string(reason); }
namespace {
// Shared by the builder and the recogniser below, so that a change of wording reaches both.
constexpr std::string_view notOpenedHead = "the message could not be opened (";
constexpr std::string_view notOpenedTail = ") \u2014 it is not shown";
}  // namespace

std::string readNotOpened(std::string_view reason) {
  return std::string(notOpenedHead) + std::string(reason) + std::string(notOpenedTail);
}

bool isReadNotOpened(std::string_view answer) {
  // The length test keeps head and tail from counting the same bytes twice. The reason between
  // them is not looked at, so an empty one matches too.
  return answer.size() >= notOpenedHead.size() + notOpenedTail.size() && answer.starts_with(notOpenedHead) &&
         answer.ends_with(notOpenedTail);
}

// The limits in this and the next two texts are only words; changing a limit where it is enforced
// means changing them here as well.
std::string deviceCount(std::size_t count) { return "e2e: " + number(count) + " receiving devices (1 to 64)"; }
std::string titleSize(std::size_t bytes) { return "e2e: title of " + number(bytes) + " bytes (1 to 800)"; }
std::string bodySize(std::size_t bytes) { return "e2e: body part of " + number(bytes) + " bytes (128 KiB at most)"; }
std::string notX25519(std::string_view device) {
  return "e2e: device " + std::string(device) + " key is not an X25519 key";
}

std::string unknownSuite(std::string_view suite) { return "e2e: unknown suite \"" + std::string(suite) + "\""; }
std::string tooShort(std::string_view part) { return "e2e: " + std::string(part) + " too short"; }
std::string doesNotOpen(std::string_view part) { return "e2e: the " + std::string(part) + " does not open"; }

std::string keyChanged(std::string_view device) {
  // The device id comes from outside and may be long, so it is cut, by whole characters and not
  // bytes: "a1b2c3d4-e5f6" shows as "a1b2c3d4".
  return std::string(keyChangedHead) + std::string(text::graphemePrefix(device, 8)) +
         " changed since it was first seen (a reinstall changes it too); the "
         "message was not blocked";
}

std::string replay(std::string_view firstID) {
  return "e2e: replay \u2014 this envelope came before as message " + std::string(text::graphemePrefix(firstID, 36));
}

std::string timeSkew(long long minutes) {
  // DispatchE2ESeen::check passes whole minutes without a sign, so the text does not tell which of
  // the two times is earlier.
  return "the message time differs from its sent_at by more than 10 minutes (" + std::to_string(minutes) + " min)";
}

}  // namespace quv::e2e_texts
