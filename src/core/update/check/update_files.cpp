/*
 * Hashes a file to SHA-256 text and looks up the text a checksum list gives for a name. The first
 * path opens the file, feeds it block by block into an OpenSSL digest and renders the result as
 * hex; the second splits the list into lines and tests each line's name and digest. Both give
 * lower-case hex, so the two results can be compared as plain strings. A StreamDigest goes from
 * start through its updates to one finish.
 */
#include "core/update/check/update_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "engine/base/files.h"
#include "engine/base/text.h"
#include "engine/net/openssl_handles.h"

namespace quv {

namespace {


// Each byte gives two digits, the high half first: 0x3f becomes "3f" and 0x05 becomes "05".
std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0f];
  }
  return out;
}

// The lines of a text, split at LF, CR, CR LF (one break), VT, FF, U+0085, U+2028 and U+2029; empty ones
// dropped.
std::vector<std::string_view> lines(std::string_view text) {
  // The pieces are views into the text, which must therefore outlive the result.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  std::size_t at = 0;
  // Ends the piece that began at `start` and moves both positions to `next`, just past the break;
  // two breaks in a row leave an empty piece, which is not stored.
  auto cut = [&](std::size_t end, std::size_t next) {
    if (end > start) out.push_back(text.substr(start, end - start));
    start = at = next;
  };
  while (at < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '\r') {
      // In "a\r\nb" the CR is at 1 and the next piece starts at 3, so the pair counts once.
      cut(at, at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1);
    } else if (c == '\n' || c == 0x0b || c == 0x0c) {
      cut(at, at + 1);
    } else if (text.substr(at).starts_with("\xc2\x85")) {
      // The whole UTF-8 sequence is compared, because a byte 0x85 alone can be the tail of some
      // other character.
      cut(at, at + 2);
    } else if (text.substr(at).starts_with("\xe2\x80\xa8") || text.substr(at).starts_with("\xe2\x80\xa9")) {
      cut(at, at + 3);
    } else {
      ++at;
    }
  }
  // The last line may have no break after it.
  cut(text.size(), text.size());
  return out;
}

// Upper-case digits are refused here, so `digest` folds the field before it asks.
bool isHexDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The special members are defined below this type, since unique_ptr needs it complete to destroy
// it.
struct StreamDigest::State {
  const net::OpenSSLLibrary* o = nullptr;
  openssl::DigestContext context;
};

StreamDigest::StreamDigest(std::unique_ptr<State> state) : state_(std::move(state)) {}
StreamDigest::StreamDigest(StreamDigest&&) noexcept = default;
StreamDigest& StreamDigest::operator=(StreamDigest&&) noexcept = default;
StreamDigest::~StreamDigest() = default;

std::expected<StreamDigest, UpdateError> StreamDigest::start() {
  const net::OpenSSLLibrary* o = net::OpenSSLLibrary::get();
  if (o == nullptr) return std::unexpected(UpdateError{"SHA-256: " + std::string(net::OpenSSLLibrary::unavailable)});
  auto state = std::make_unique<State>(State{o, openssl::DigestContext(o->EVP_MD_CTX_new())});
  // The context is tested first, so that a failed allocation never reaches the init call.
  if (!state->context || o->EVP_DigestInit_ex(state->context.get(), o->EVP_sha256(), nullptr) != 1) {
    return std::unexpected(UpdateError{"SHA-256: " + files::errorText(ENOMEM)});
  }
  return StreamDigest(std::move(state));
}

void StreamDigest::update(const void* bytes, std::size_t size) {
  state_->o->EVP_DigestUpdate(state_->context.get(), bytes, size);
}

std::string StreamDigest::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // OpenSSL sets `size` to the bytes it wrote, 32 for SHA-256; the rest of the buffer stays
  // unused.
  state_->o->EVP_DigestFinal_ex(state_->context.get(), digest, &size);
  return hex(digest, size);
}

std::expected<std::string, UpdateError> UpdateFiles::sha256(const std::filesystem::path& file) {
  const UpdateError cannotOpen{std::string(cannotRead) + file.filename().string()};
  // Non-blocking, so that a FIFO put where the download should be cannot hold the updater in open(2).
  files::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::unexpected(cannotOpen);
  struct stat info {};
  // The open descriptor is examined instead of the path, so the file checked is the file read even
  // if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(cannotOpen);
  auto digest = StreamDigest::start();
  if (!digest) return std::unexpected(digest.error());
  std::vector<unsigned char> chunk(chunkBytes);
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got < 0) {
      // A read broken off by a signal took no bytes and can simply be repeated.
      if (errno == EINTR) continue;
      return std::unexpected(UpdateError{files::errorText(errno)});
    }
    if (got == 0) break;
    // A read may return less than a full chunk, so only the bytes it delivered are hashed.
    digest->update(chunk.data(), static_cast<std::size_t>(got));
  }
  return digest->finish();
}

std::optional<std::string> UpdateFiles::digest(std::string_view sums, std::string_view name) {
  for (std::string_view line : lines(sums)) {
    std::size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    const std::size_t fieldStart = at;
    while (at < line.size() && !isBlank(line[at])) ++at;
    if (at == fieldStart || at == line.size()) continue;  // no first field, or nothing after it
    // For "<digest>  *a.tar.gz" the rest is " *a.tar.gz": the first blank ends the field, the trim
    // removes the second, and the star goes below.
    std::string_view rest = line.substr(at + 1);
    if (rest.empty()) continue;
    std::string_view listed = text::trim(rest, text::TrimSet::spacesAndTabs);
    while (listed.starts_with('*')) listed.remove_prefix(1);
    while (listed.ends_with('*')) listed.remove_suffix(1);
    std::string field(line.substr(fieldStart, at - fieldStart));
    for (char& c : field) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (listed == name && isHexDigest(field)) return field;
  }
  return std::nullopt;
}

}  // namespace quv
