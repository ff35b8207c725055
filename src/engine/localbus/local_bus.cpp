#include "engine/localbus/local_bus.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "engine/base/files.h"
#include "engine/base/ids.h"
#include "engine/base/isotime.h"
#include "engine/json/json_dom.h"
#include "engine/localbus/bus_records_decode.h"
#include "engine/localbus/bus_socket.h"

namespace quv::local_bus {

namespace {

namespace fs = std::filesystem;

std::string joined(std::string_view folder, std::string_view name) {
  std::string out(folder);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out.empty() || out.back() != '/') out.push_back('/');
  out += name;
  return out;
}

std::unexpected<LocalBusError> ioFailure(std::string_view path, int code) {
  return std::unexpected(LocalBusError::io(std::string(path) + ": " + files::errorText(code)));
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool isEndpointId(std::string_view text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), isLowerHex);
}

bool isDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string socketName(std::string_view endpoint) { return std::string(endpoint.substr(0, 16)) + ".sock"; }

constexpr std::size_t cachedParserLimit = 1 << 20;

// A registration's file name: 32 digits, ".json" and the NUL that ends it for the system calls.
using RegistrationName = std::array<char, 38>;
constexpr std::string_view jsonSuffix = ".json";

// The names in the open folder that can hold a registration (a lower-case endpoint id and ".json"), in ascending
// order; every other name is never read.
std::vector<RegistrationName> registrationNamesIn(DIR* dir) {
  std::vector<RegistrationName> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != 32 + jsonSuffix.size() || !name.ends_with(jsonSuffix) || !isEndpointId(name.substr(0, 32))) {
      continue;
    }
    RegistrationName& kept = names.emplace_back();
    std::copy(name.begin(), name.end(), kept.begin());
    kept.back() = '\0';
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A stale registration goes. Its socket goes too, but only when it carries the name its endpoint id gives and a
// connection to it is refused: a suspended endpoint still listens and comes back later.
void sweep(int folder, const char* name, const BusRegistration& registration, std::string_view stem) {
  ::unlinkat(folder, name, 0);
  const std::string_view address = registration.address;
  const std::size_t slash = address.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? address : address.substr(slash + 1);
  if (last != socketName(stem)) return;
  if (local_bus_socket::refusesConnections(registration.address)) ::unlink(registration.address.c_str());
}

// mkdir -p with mode 0700 for every folder it makes; a folder that exists already (or a link to one) is kept. Gives 0
// or the error number.
int makeFolders(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty() && parent != fs::path(path)) {
    if (const int code = makeFolders(parent.string())) return code;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

}  // namespace

std::string runDir(std::string_view home) { return joined(joined(home, ".quv"), "run"); }

std::string randomHex(std::size_t bytes) { return ids::randomHex(bytes); }
std::string newEndpointId() { return randomHex(16); }
std::string newToken() { return randomHex(32); }

std::string stamp(WallTime time) { return isotime::formatSeconds(time); }

std::optional<WallTime> parseStamp(std::string_view text) {
  // "YYYY-MM-DDTHH:MM:SS" and then "Z" or "+hh:mm"; a fraction of a second is another form.
  if (text.size() < 20) return std::nullopt;
  const std::string_view zone = text.substr(19);
  const bool utc = zone == "Z";
  const bool offset = zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && isDigits(zone.substr(1, 2)) &&
                      zone[3] == ':' && isDigits(zone.substr(4, 2));
  if (!utc && !offset) return std::nullopt;
  return isotime::parse(text);
}

std::expected<void, LocalBusError> ensurePrivateDir(const std::string& path) {
  if (const int code = makeFolders(path)) return ioFailure(path, code);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return ioFailure(path, errno);
  if (st.st_uid != ::getuid()) return std::unexpected(LocalBusError::notOwned(path));
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return ioFailure(path, errno);
  return {};
}

std::expected<std::string, LocalBusError> addressFor(std::string_view endpoint, const std::string& run,
                                                     const std::string& tmp) {
  const std::string name = socketName(endpoint);
  std::string candidate = joined(run, name);
  if (candidate.size() <= socketPathMax) return candidate;
  const std::string fallback = joined(tmp, "quv-" + std::to_string(::getuid()));
  if (auto made = ensurePrivateDir(fallback); !made) return std::unexpected(made.error());
  return joined(fallback, name);
}

std::expected<void, LocalBusError> replaceFile(const std::string& folder, std::string_view name, std::string_view stem,
                                               std::string_view text, files::WriteSync sync) {
  const std::string finalPath = joined(folder, name);
  const std::string tempName = "." + std::string(stem) + "." + randomHex(4) + ".tmp";
  const std::string tempPath = joined(folder, tempName);
  auto written = files::writeAtomicallyVia(finalPath, tempName, text, 0600, sync);
  if (written) return {};
  // Which step failed decides the message: creating the temporary file, writing it, or putting it in place.
  const files::FileError& failure = written.error();
  if (failure.message.starts_with("open:")) return ioFailure(tempPath, failure.code);
  if (failure.path == fs::path(tempPath)) return std::unexpected(LocalBusError::io(tempPath + ": write failed"));
  return ioFailure(finalPath, failure.code);
}

std::expected<void, LocalBusError> writeRegistration(const std::string& run, const BusRegistration& registration) {
  std::string text;
  if (!registration.toJSON().appendJSON(text)) {
    return std::unexpected(LocalBusError::io(joined(run, registration.endpoint + ".json") +
                                             ": the registration holds a number JSON cannot carry"));
  }
  return replaceFile(run, registration.endpoint + ".json", registration.endpoint, text, files::WriteSync::visible);
}

std::vector<BusRegistration> readRegistrations(const std::string& run, WallTime now) {
  std::vector<BusRegistration> fresh;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(run.c_str()), ::closedir);
  if (!dir) return fresh;
  const int folder = ::dirfd(dir.get());
  // The thread's parser keeps its buffers from one listing to the next, sized to the largest registration it has read;
  // a larger file than cachedParserLimit gets a parser of its own, so no thread holds on to a large buffer.
  thread_local json::DOMParser cached;
  std::optional<json::DOMParser> large;
  std::string text;
  for (const RegistrationName& name : registrationNamesIn(dir.get())) {
    const std::string_view stem(name.data(), 32);
    if (files::readRegularFileAt(folder, name.data(), text) != 0) continue;
    json::DOMParser& parser = text.size() <= cachedParserLimit ? cached : large.emplace(text.size());
    auto document = parser.parse(text);
    if (!document) continue;
    // Decoded in place at the end of the list, and taken off again unless it is fresh.
    BusRegistration& registration = fresh.emplace_back();
    if (!bus_records::decodeRegistrationInto(*document, registration) || registration.v != version ||
        registration.endpoint != stem) {
      fresh.pop_back();
      continue;
    }
    const std::optional<WallTime> updated = parseStamp(registration.updatedAt);
    if (!updated || now - *updated > expireInterval) {
      sweep(folder, name.data(), registration, stem);
      fresh.pop_back();
    }
  }
  return fresh;
}

void removeRegistration(const std::string& run, std::string_view endpoint) {
  ::unlink(joined(run, std::string(endpoint) + ".json").c_str());
}

}  // namespace quv::local_bus
