/*
 * Turns a listing's entries into one checksummed block of bytes and back. encode() writes through
 * Writer and decode() reads through Reader, and nothing in the bytes names a field, so both must
 * handle the same fields in the same order and widths. Any change to that sequence needs a new
 * version number, or older files would be misread. decode() gives either the whole index or
 * nothing, and read() and write() add the file access around the two.
 */
#include "engine/session/session_index.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include <fmt/format.h>

#include "engine/base/files.h"
#include "engine/session/transcript_file.h"

namespace quv::sessionindex {
namespace {

constexpr std::string_view kMagic = "quv-session-index\n";

// A 64-bit checksum taken eight bytes at a time: a cut or a changed byte shows; no defence against tampering
// (whoever can write the file can write the meta files too).
std::uint64_t checksum(std::string_view bytes) {
  // The length is part of the seed because the tail is padded with zeros: without it, "abc" and
  // "abc" followed by a NUL would give the same sum.
  std::uint64_t h = 0x243f6a8885a308d3ull ^ bytes.size();
  std::size_t i = 0;
  const auto mix = [&](std::uint64_t word) {
    h = (h ^ word) * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
  };
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    mix(word);
  }
  // The last 0 to 7 bytes, zero-padded: for 20 bytes the loop mixes two words and stops at 16,
  // leaving 4 here. When nothing is left, a zero word is still mixed in.
  std::uint64_t tail = 0;
  std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  mix(tail);
  return h;
}

// Appends to a string the caller owns, which must outlive the Writer.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  template <typename T>
  void number(T value) {
    // The argument's type alone fixes how many bytes are written, hence the explicit casts at the
    // calls; each must match the type decode() asks for.
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void text(std::string_view s) {
    number(static_cast<std::uint32_t>(s.size()));
    out_.append(s);
  }
  // "abc" takes 8 bytes: the presence byte 1, a four-byte length and the text. An absent value is
  // the single byte 0, so it stays distinct from an empty text.
  void optionalText(const std::optional<std::string>& s) {
    number(static_cast<std::uint8_t>(s.has_value()));
    if (s) text(*s);
  }
  void time(WallTime t) {
    number(static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count()));
  }

 private:
  std::string& out_;
};

// Failure is sticky: once a read runs past the end, ok() stays false and later reads yield zeros
// or empty texts. The caller can therefore read a run of fields and test ok() afterwards, but must
// not use the values before that.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  template <typename T>
  T number() {
    T value{};
    if (in_.size() < sizeof value) {
      ok_ = false;
      in_ = {};
      return value;
    }
    std::memcpy(&value, in_.data(), sizeof value);
    in_.remove_prefix(sizeof value);
    return value;
  }
  std::string text() {
    const auto size = number<std::uint32_t>();
    // The length comes from the file, so it is compared with what is left before anything is
    // allocated for it.
    if (!ok_ || in_.size() < size) {
      ok_ = false;
      in_ = {};
      return {};
    }
    std::string out(in_.substr(0, size));
    in_.remove_prefix(size);
    return out;
  }
  std::optional<std::string> optionalText() {
    const auto present = number<std::uint8_t>();
    // Only 0 and 1 are ever written as a presence byte.
    if (present > 1) ok_ = false;
    if (present != 1 || !ok_) return std::nullopt;
    return text();
  }
  WallTime time() {
    return WallTime{std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds{number<std::int64_t>()})};
  }
  std::size_t left() const { return in_.size(); }

 private:
  std::string_view in_;
  bool ok_ = true;
};

}  // namespace

// Each entry's meta must be set, as it is dereferenced without a test. `listed` is stored as given
// and may differ from the number of entries.
std::string encode(std::size_t listed, std::span<const Entry> entries) {
  std::string out;
  std::size_t room = kMagic.size() + 32;
  for (const Entry& e : entries) {
    // 96 covers the fixed part of an entry, at most 74 bytes of numbers, lengths and presence
    // bytes; the 32 above covers the 28 bytes of version, two counts and checksum. The string thus
    // need not grow while it is filled.
    room += 96 + e.name.size() + e.meta->id.size() + e.meta->cwd.size() + e.meta->title.value_or("").size() +
            e.meta->model.size() + e.meta->permissionMode.size() + e.meta->forkedFrom.value_or("").size();
    for (const auto& tool : e.meta->sessionAllowedTools) room += 4 + tool.size();
  }
  out.reserve(room);
  out.append(kMagic);
  Writer w(out);
  w.number(version);
  w.number(static_cast<std::uint64_t>(listed));
  w.number(static_cast<std::uint64_t>(entries.size()));
  for (const Entry& e : entries) {
    const SessionMeta& m = *e.meta;
    w.text(e.name);
    w.number(static_cast<std::uint64_t>(e.stamp.inode));
    w.number(e.stamp.modifiedNanos);
    w.number(e.stamp.size);
    w.text(m.id);
    w.text(m.cwd);
    w.optionalText(m.title);
    w.time(m.createdAt);
    w.time(m.updatedAt);
    w.text(m.model);
    w.text(m.permissionMode);
    w.number(static_cast<std::uint32_t>(m.sessionAllowedTools.size()));
    for (const auto& tool : m.sessionAllowedTools) w.text(tool);
    w.optionalText(m.forkedFrom);
  }
  // The argument is computed before number() appends, so the sum covers everything up to here and
  // not itself.
  w.number(checksum(out));
  return out;
}

std::optional<Contents> decode(std::string_view bytes) {
  // 4 + 8 + 8 + 8 are the version, the two counts and the checksum, the size of an index with no
  // entries. The subtractions below rely on this test.
  if (!bytes.starts_with(kMagic) || bytes.size() < kMagic.size() + 4 + 8 + 8 + 8) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  std::uint64_t stored;
  std::memcpy(&stored, bytes.data() + body.size(), 8);
  Reader r(body.substr(kMagic.size()));
  // Checked before the checksum, so that a file of another version is dropped without summing all
  // of it.
  if (r.number<std::uint32_t>() != version) return std::nullopt;
  if (stored != checksum(body)) return std::nullopt;
  const auto listed = r.number<std::uint64_t>();
  const auto count = r.number<std::uint64_t>();
  // Every entry takes more than 64 bytes, so a count the bytes cannot hold is damage, not a reason to reserve.
  if (count > r.left() / 64) return std::nullopt;
  std::vector<Entry> entries;
  entries.reserve(count);
  for (std::uint64_t i = 0; i < count && r.ok(); ++i) {
    Entry e;
    e.name = r.text();
    e.stamp.inode = static_cast<ino_t>(r.number<std::uint64_t>());
    e.stamp.modifiedNanos = r.number<std::int64_t>();
    e.stamp.size = r.number<std::int64_t>();
    SessionMeta m;
    m.id = r.text();
    m.cwd = r.text();
    m.title = r.optionalText();
    m.createdAt = r.time();
    m.updatedAt = r.time();
    m.model = r.text();
    m.permissionMode = r.text();
    const auto tools = r.number<std::uint32_t>();
    // Each text takes at least its four-byte length, so 40 bytes left can hold no more than 10
    // grants. This bounds the reserve below.
    if (tools > r.left() / 4) return std::nullopt;
    m.sessionAllowedTools.reserve(tools);
    for (std::uint32_t t = 0; t < tools && r.ok(); ++t) m.sessionAllowedTools.push_back(r.text());
    m.forkedFrom = r.optionalText();
    e.meta = std::make_shared<const SessionMeta>(std::move(m));
    entries.push_back(std::move(e));
  }
  // Bytes left over mean the counts and the content disagree, so they void the index just as a
  // short read does.
  if (!r.ok() || r.left() != 0) return std::nullopt;
  return Contents{static_cast<std::size_t>(listed), std::move(entries)};
}

std::optional<Contents> read(const std::filesystem::path& file) {
  auto bytes = transcriptfile::readWhole(file);
  if (!bytes) return std::nullopt;
  return decode(*bytes);
}

bool write(const std::filesystem::path& file, std::size_t listed, std::span<const Entry> entries) {
  // A private temporary name per write, so that writers in other threads and processes never meet; the
  // index is rebuilt when lost, so no fsync holds the writer up.
  static std::atomic<std::uint64_t> writes{0};
  // The process id separates processes and the counter separates writes within one: for a file
  // named "index", process 1234 uses ".index.1234-0", then ".index.1234-1".
  const std::string temp = fmt::format(".{}.{}-{}", file.filename().string(), ::getpid(), writes++);
  return files::writeAtomicallyVia(file, temp, encode(listed, entries), 0600, files::WriteSync::visible).has_value();
}

}  // namespace quv::sessionindex
