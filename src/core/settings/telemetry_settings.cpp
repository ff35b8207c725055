/*
 * Decides where a run's trace goes and gathers what it needs. TelemetryRoute::resolve() settles
 * the relay cases first, then checks the parsed settings, the host and the two keys in turn, and
 * the first failure gives Off with its text. LangfuseKeys looks in its environment before the
 * secret store, for the key itself as well as for the label naming its origin. The identity
 * functions ask git, the user database and the system, and give nothing when an answer cannot be
 * had.
 */
#include "core/settings/telemetry_settings.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/settings/key_address.h"
#include "core/settings/stored_key_place.h"
#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/base/text.h"
#include "engine/foundation/git_safe_env.h"
#include "engine/proc/process_run.h"

namespace quv {

// An absent setting is handed to the parser as nothing, so the parser decides what that means.
std::expected<TelemetryConfig, TelemetryConfig::Invalid> LoadedSettings::telemetry() const {
  const JSONValue* found = value({"telemetry"});
  return TelemetryConfig::parse(found ? std::optional<JSONValue>(*found) : std::nullopt);
}

std::string_view LangfuseKeys::rawValue(Kind kind) { return kind == Kind::publicKey ? "public" : "secret"; }

std::optional<LangfuseKeys::Kind> LangfuseKeys::fromRaw(std::string_view text) {
  for (Kind kind : allCases) {
    if (rawValue(kind) == text) return kind;
  }
  return std::nullopt;
}

std::string_view LangfuseKeys::label(Kind kind) { return kind == Kind::publicKey ? "공개 키" : "비밀 키"; }

std::string LangfuseKeys::secretName(Kind kind) { return "langfuse-" + std::string(rawValue(kind)); }

const std::string& LangfuseKeys::variable(Kind kind, const TelemetryConfig& config) {
  return kind == Kind::publicKey ? config.publicKeyEnv : config.secretKeyEnv;
}

std::optional<std::string> LangfuseKeys::fromEnvironment(Kind kind, const TelemetryConfig& config) const {
  const auto value = environment_.find(variable(kind, config));
  // A variable set to an empty text counts as unset, so the stored key is used instead.
  if (value == environment_.end() || value->second.empty()) return std::nullopt;
  return value->second;
}

std::optional<std::string> LangfuseKeys::stored(Kind kind) const {
  if (!store_) return std::nullopt;
  auto bytes = store_->read(secretName(kind));
  if (!bytes || !*bytes || (*bytes)->empty() || !text::isValidUTF8(**bytes)) return std::nullopt;
  return **bytes;
}

// Unlike stored(), this and forget() need a store to be present. Trimming turns a pasted "abc"
// with a line break into plain "abc".
SecretResult<void> LangfuseKeys::store(std::string_view key, Kind kind) const {
  return store_->write(secretName(kind), text::trim(key, text::TrimSet::whitespacesAndNewlines));
}

SecretResult<void> LangfuseKeys::forget(Kind kind) const { return store_->remove(secretName(kind)); }

std::optional<std::string> LangfuseKeys::key(Kind kind, const TelemetryConfig& config) const {
  if (auto value = fromEnvironment(kind, config)) return value;
  return stored(kind);
}

std::string LangfuseKeys::label(Kind kind, const TelemetryConfig& config) const {
  if (fromEnvironment(kind, config)) return "환경 변수 " + variable(kind, config);
  // A key found by stored() implies a store, so it can be dereferenced here.
  if (stored(kind)) return storedKeyPlace(*store_, secretName(kind));
  return "없음";
}

TelemetryRoute TelemetryRoute::resolve(const std::optional<std::string>& serverID, const LoadedSettings& settings,
                                       const LangfuseKeys& keys) {
  // The relay cases come before parsing, so a run that is relayed reports no error from the
  // telemetry settings.
  if (telemetry_policy::relays(serverID)) return {Relay{}};
  if (telemetry_policy::defaultRelay(serverID, settings.value({"telemetry"}) != nullptr)) return {Relay{}};
  auto config = settings.telemetry();
  if (!config) return {Off{config.error().description}};
  // Switched off is no problem, so unlike the other Off results this one carries no text.
  if (!config->enabled) return {Off{}};
  const auto host = config->hostURL();
  if (!host) return {Off{std::string(badHost)}};
  // Checked before the keys are looked up, so they never get into a route that would send them
  // unencrypted.
  if (key_address::plainElsewhere(*host)) return {Off{std::string(hostInClear)}};
  // Both kinds are tried before giving up, so the text names both keys when both are missing.
  std::string missing;
  for (LangfuseKeys::Kind kind : LangfuseKeys::allCases) {
    if (keys.key(kind, *config)) continue;
    if (!missing.empty()) missing += ", ";
    missing +=
        std::string(LangfuseKeys::label(kind)) + "(환경 변수 " + LangfuseKeys::variable(kind, *config) + " 또는 키링)";
  }
  if (!missing.empty()) return {Off{std::string(missingKeys) + missing}};
  auto publicKey = keys.key(LangfuseKeys::Kind::publicKey, *config);
  auto secretKey = keys.key(LangfuseKeys::Kind::secretKey, *config);
  // The loop tested only for presence and these are fresh lookups; the store may answer
  // differently the second time.
  if (!publicKey || !secretKey) return {Off{std::string(missingKeys)}};
  return {Langfuse{*host, std::move(*publicKey), std::move(*secretKey), std::move(*config)}};
}

std::string_view TelemetryRoute::label() const {
  if (std::holds_alternative<Langfuse>(value)) return "Langfuse";
  if (std::holds_alternative<Relay>(value)) return "quv-api";
  return "";
}

namespace telemetry_identity {

namespace {

constexpr std::size_t kEmailBytes = 1024;
// Reaping a killed git: it got SIGKILL, so this is only the kernel's time.
constexpr std::chrono::seconds kReapWait{5};

// Reads the pipe to its end, keeping the first `keep` bytes; false when the deadline came first.
bool readWithin(int fd, MonoTime deadline, std::size_t keep, std::string& out) {
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::system().monotonic());
    // Less than a whole millisecond left rounds down to 0 and counts as the deadline.
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    // The added millisecond makes up for the rounding, so poll does not wake just short of the
    // deadline. Waits are cut to a minute to fit poll's int; the loop then goes on.
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count() + 1, 60'000)));
    if (polled < 0 && errno != EINTR) return false;
    if (polled <= 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      // A read error ends the output like a normal end; the caller still checks the exit status.
      return true;
    }
    // Keeps reading after the limit so that git never blocks on a full pipe. With keep at 1024 and
    // 1000 bytes held, a read of 100 adds 24 and later ones add 0; the inner min stops the
    // subtraction from wrapping.
    out.append(buffer, std::min(static_cast<std::size_t>(n), keep - std::min(keep, out.size())));
  }
}

}  // namespace

std::optional<std::string> gitEmail(const std::optional<std::string>& git, const std::filesystem::path& folder,
                                    std::chrono::milliseconds timeout, const std::optional<Environment>& environment) {
  if (!git) return std::nullopt;
  // One deadline covers both reading the output and waiting for the exit.
  const MonoTime deadline = Clock::system().monotonic() + timeout;
  int ends[2];
  // Close-on-exec keeps other child processes from inheriting the write end, which would hold the
  // pipe open.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  files::UniqueFd readEnd(ends[0]);
  files::UniqueFd writeEnd(ends[1]);
  ProcessSpec spec;
  spec.argv = {*git, "config", "user.email"};
  spec.cwd = folder;
  spec.env = git_safe_env::apply(environment ? *environment : currentEnvironment());
  spec.stdoutFd = writeEnd.get();
  ProcessRun::Options options;
  // Without a grace period, stop() kills at once, which the short reaping wait relies on.
  options.killGrace = std::chrono::nanoseconds(0);
  auto process = ProcessRun::make(std::move(spec), options);
  const auto started = process->start();
  // Our copy of the write end must be closed before reading, or the pipe would never report its
  // end.
  writeEnd.reset();
  if (!started) return std::nullopt;
  std::string output;
  if (!readWithin(readEnd.get(), deadline, kEmailBytes, output)) {
    process->stop(outcome::TimedOut{});
    process->wait(kReapWait);
    return std::nullopt;
  }
  // Reading may have used up the time, so the wait is kept above zero.
  const auto left = std::max<std::chrono::nanoseconds>(deadline - Clock::system().monotonic(), Duration(1));
  const CommandOutcome ended = process->wait(left);
  const auto* exited = std::get_if<outcome::Exited>(&ended);
  // git exits with status 1 when user.email is not set, which ends here as no address.
  if (!exited || exited->status != 0) return std::nullopt;
  // The byte limit can cut a character in two, so the text is repaired before trimming.
  const std::string email(text::trim(text::repairUTF8(output), text::TrimSet::whitespacesAndNewlines));
  if (email.empty()) return std::nullopt;
  return email;
}

std::optional<std::string> hostName() {
  char buffer[256] = {};
  // The last byte stays zero because a name cut to fit need not be terminated.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return std::nullopt;
  std::string name(buffer);  // up to the first NUL
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> loginName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit; the buffer then starts at 16384 bytes.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the entry did not fit, so the buffer doubles, 16384 to 32768 and so on. Other
  // errors end the loop with found still null.
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (!found || !found->pw_name || !*found->pw_name) return std::nullopt;
  // The entry's texts lie in the local buffer, so the name is copied out.
  return std::string(found->pw_name);
}

TraceIdentity resolve(const TelemetryConfig& config, const std::optional<std::string>& gitEmail) {
  // Login and host name are looked up on every call, whatever the identity mode.
  return TraceIdentity::resolve(config.identity, gitEmail, loginName(), hostName());
}

}  // namespace telemetry_identity

}  // namespace quv
