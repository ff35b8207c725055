// The status codes of SecretStoreError::keychain on Linux. The Secret Service has no status numbers of its
// own; every failure reaches us as a GError from libsecret or GDBus, numbered here by its domain and code:
//   libsecret's errors (SECRET_ERROR)   -1000 - code   e.g. -1002 locked
//   D-Bus errors (G_DBUS_ERROR)         -2000 - code   e.g. -2002 no Secret Service on the bus
//   I/O errors (G_IO_ERROR)             -3000 - code   e.g. -3019 cancelled, -3036 an unregistered remote error
//   any other domain                    -9999
// Codes never change once given: they appear in logs and in what users report.
#pragma once

#include <cstdint>

namespace quv::keychain_status {

inline constexpr std::int32_t protocol = -1001;      // the service answered something libsecret cannot read
inline constexpr std::int32_t locked = -1002;        // the item or its collection is locked and stayed so
inline constexpr std::int32_t noSuchObject = -1003;  // an item or collection vanished under us
inline constexpr std::int32_t alreadyExists = -1004;
inline constexpr std::int32_t dbusFailed = -2000;
inline constexpr std::int32_t serviceUnknown = -2002;  // nothing owns or can start org.freedesktop.secrets
inline constexpr std::int32_t noReply = -2004;
inline constexpr std::int32_t accessDenied = -2009;
inline constexpr std::int32_t noServer = -2011;  // no session bus to talk to
inline constexpr std::int32_t dbusTimedOut = -2020;
inline constexpr std::int32_t cancelled = -3019;
inline constexpr std::int32_t timedOut = -3024;
inline constexpr std::int32_t remoteError = -3036;  // the service sent an error libsecret does not know
inline constexpr std::int32_t otherDomain = -9999;

}  // namespace quv::keychain_status
