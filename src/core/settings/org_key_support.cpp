/*
 * Checks organisation key files, keeps the accepted one at url_, and turns the result into account
 * rows. state() and importFile() share check(), so a file is judged by the same steps when it is
 * imported and each time it is read back. Because state() checks again with the build settings and
 * time it is given, a file accepted once can later come out as Broken.
 */
#include "core/settings/org_key_support.h"

#include <algorithm>

#include "engine/tools/regular_file.h"

namespace quv {

namespace {

// The checks both the state and an import make: the trusted keys, the file, the sign-in server.
std::expected<OrgKeyState::Imported, org_key::Problem> check(std::string_view bytes, std::string_view label,
                                                             const BuildSettings& build, WallTime now,
                                                             org_key::EmptyTrust emptyTrust) {
  // Each step needs the result of the one before, and the first problem ends the check.
  auto trusted = org_key::trusted(build.orgPublicKeys);
  if (!trusted) return std::unexpected(trusted.error());
  auto file = org_key::load(bytes, label, *trusted, now, emptyTrust);
  if (!file) return std::unexpected(file.error());
  // The build's client ID is only offered as a fallback to the file's own server settings. The
  // view points into build, which outlives this call.
  const std::optional<std::string_view> fallback =
      build.clientID ? std::optional<std::string_view>(*build.clientID) : std::nullopt;
  auto server = file->server(fallback);
  if (!server) {
    return std::unexpected(org_key::Problem{"org: key file " + std::string(label) + ": " + server.error().message});
  }
  return OrgKeyState::Imported{std::move(*file), std::move(*server)};
}

}  // namespace

std::string OrgKeyStore::describe(const ImportError& error) {
  return std::visit([](const auto& e) -> std::string { return e.describe(); }, error);
}

OrgKeyState OrgKeyStore::state(const BuildSettings& build, WallTime now, org_key::EmptyTrust emptyTrust) const {
  auto bytes = files::readRegularFile(url_, maxImportBytes);
  // Bytes that cannot be read count as no key file; Broken is kept for a file that was read and
  // then failed check().
  if (!bytes) return OrgKeyState{};
  auto checked = check(*bytes, fileName, build, now, emptyTrust);
  if (!checked) return OrgKeyState{OrgKeyState::Broken{checked.error().message}};
  return OrgKeyState{std::move(*checked)};
}

// Nothing is written until the bytes have passed check(), so a refused file leaves an earlier
// import in place. The bytes stored are the very ones checked, with no second read of the source
// in between.
std::expected<OrgKeyState, OrgKeyStore::ImportError> OrgKeyStore::importFile(const std::filesystem::path& source,
                                                                             const BuildSettings& build, WallTime now,
                                                                             org_key::EmptyTrust emptyTrust) const {
  auto bytes = regular_file::readAll(source, maxImportBytes);
  if (!bytes)
    return std::unexpected(files::FileError{bytes.error(), source, "open: " + files::errorText(bytes.error())});
  // Labelled with the picked file's own name, so that a problem names the file the user chose,
  // while state() uses the stored name.
  auto checked = check(*bytes, source.filename().string(), build, now, emptyTrust);
  if (!checked) return std::unexpected(checked.error());
  if (auto folder = files::ensureFolder(url_.parent_path()); !folder) return std::unexpected(folder.error());
  // writeAtomically gives the file mode 0600 whatever the umask.
  if (auto written = files::writeAtomically(url_, *bytes, 0600); !written) return std::unexpected(written.error());
  return OrgKeyState{std::move(*checked)};
}

std::expected<void, files::FileError> OrgKeyStore::remove() const {
  auto removed = files::removeFile(url_);
  if (!removed) return std::unexpected(removed.error());
  return {};
}

namespace org_key_text {

std::vector<AccountSummary::Row> rows(const OrgKeyState& state, org_key::EmptyTrust emptyTrust) {
  constexpr std::string_view fileLabel = "조직 키 파일";
  if (const auto* broken = std::get_if<OrgKeyState::Broken>(&state.value)) {
    // A broken file gives this single row, as there are no checked details to show.
    return {{std::string(fileLabel), "쓸 수 없음 — " + broken->message}};
  }
  const auto* imported = std::get_if<OrgKeyState::Imported>(&state.value);
  if (!imported) return {{std::string(fileLabel), "가져오지 않음 (빌드 기본 조직 로그인)"}};
  const OrgKeyFile& file = imported->file;
  std::vector<AccountSummary::Row> rows;
  // Name "Lab" with org "lab1" shows "Lab (lab1)"; without a name, just "lab1".
  rows.push_back({"조직", file.name.empty() ? file.org : file.name + " (" + file.org + ")"});
  if (!file.keyID.empty()) {
    rows.push_back({"서명 키", file.keyID});
  } else if (emptyTrust == org_key::EmptyTrust::acceptUnchecked) {
    // An import without a key ID gets this row only under acceptUnchecked; otherwise the signature
    // row is left out.
    rows.push_back({"서명 키", "서명 없음 (이 빌드는 서명을 확인하지 않음)"});
  }
  rows.push_back({"만료", file.expires.empty() ? std::string("없음") : file.expires + "까지"});
  // This row and the next tell only whether an address is set, not the address itself.
  rows.push_back({"업데이트 서버", file.updateURL.empty() ? "기본" : "키 파일의 기관 Nexus"});
  rows.push_back({"dispatch 서버", file.dispatchURL.empty() ? "없음" : "있음 (조직 로그인 때 연결)"});
  return rows;
}

}  // namespace org_key_text

namespace institution {

// Passes a name through only if it has at most 32 bytes, all ASCII letters, digits, ".", "_" or
// "-": "lab-1" stays, while "lab 1" or a 33-byte name becomes "<invalid>". The angle brackets are
// not allowed in a name, so the replacement cannot be mistaken for one. An empty name stays empty.
std::string label(std::string_view name) {
  if (name.empty()) return {};
  const bool plain = name.size() <= 32 && std::ranges::all_of(name, [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                              c == '_' || c == '-';
                     });
  return plain ? std::string(name) : std::string("<invalid>");
}

}  // namespace institution

}  // namespace quv
