/*
 * Serializes a ChatTranscript into a TranscriptSpill and parses it back. The put functions write
 * through Out and the get functions read the same fields in the same order through In, so both
 * sides of a pair must change together: nothing in the bytes marks a field, and one missed shifts
 * all that follow. Out and In both remember their first failure, which lets a record run to its
 * end before ok() is asked. An item goes in whole or, when the same spill already holds it, as an
 * offset and a size. The lending variants also collect in a LentItems where the items worth
 * lending lie, and give it to the transcript after the pass has succeeded.
 */
#include "core/transcript/chat_transcript_codec.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quv {
namespace {

// Writes fields one after another. ok_ turns false at the first failed put and stays false; the
// short circuit then skips every later put, so a caller can write a whole record and ask once.
class Out {
 public:
  explicit Out(TranscriptSpill& spill) : spill_(spill) {}
  bool ok() const { return ok_; }

  // The value's bytes as they lie in memory. Where T is deduced from a field, the field's type
  // sets the width written, and the reader has to name a type just as wide.
  template <class T>
    requires std::is_trivially_copyable_v<T>
  void raw(T value) {
    ok_ = ok_ && spill_.put(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
  }
  // The length comes first, in eight bytes, so a text may hold any byte, zero included: "abc"
  // takes 11 bytes, an empty text 8.
  void text(std::string_view value) {
    raw<std::uint64_t>(value.size());
    ok_ = ok_ && spill_.put(value);
  }
  void flag(bool value) { raw<std::uint8_t>(value ? 1 : 0); }
  void bytes(std::string_view value) { ok_ = ok_ && spill_.put(value); }
  // Nanoseconds since the clock's epoch, whatever its tick is, so a time comes back unchanged as
  // long as the tick is no finer than that.
  void time(WallTime at) { raw<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count()); }
  // A flag byte, then the value only when there is one: an optional double takes 9 bytes or 1.
  template <class T, class Put>
  void maybe(const std::optional<T>& value, Put&& put) {
    flag(value.has_value());
    if (value) put(*value);
  }
  void maybeText(const std::optional<std::string>& value) {
    maybe(value, [&](const std::string& v) { text(v); });
  }
  // The kind byte, then the payload, nested values depth first. {"a":[1]} takes 36 bytes: 9 for
  // the object's kind and count, 9 for the key, 9 for the array's kind and count, 9 for the
  // number. Null is its kind byte alone.
  void json(const JSONValue& value) {
    raw<std::uint8_t>(static_cast<std::uint8_t>(value.kind()));
    switch (value.kind()) {
      case JSONValue::Kind::boolean: flag(*value.asBool()); break;
      case JSONValue::Kind::number: raw<double>(*value.asNumber()); break;
      case JSONValue::Kind::string: text(*value.asString()); break;
      case JSONValue::Kind::array:
        raw<std::uint64_t>(value.asArray()->size());
        for (const JSONValue& one : *value.asArray()) json(one);
        break;
      case JSONValue::Kind::object:
        raw<std::uint64_t>(value.asObject()->size());
        for (const auto& [key, one] : *value.asObject()) {
          text(key);
          json(one);
        }
        break;
      case JSONValue::Kind::null: break;
    }
  }

 private:
  TranscriptSpill& spill_;
  bool ok_ = true;
};

// The bytes of one item in memory, read as a spill is.
class Bytes {
 public:
  // Only a view is held, so the bytes must outlive this reader. size_ keeps the full length while
  // rest_ shrinks, because In::count measures against the whole source.
  explicit Bytes(std::string_view bytes) : rest_(bytes), size_(bytes.size()) {}
  std::uint64_t size() const { return size_; }
  // The length is checked before anything is copied, so a take that fails consumes nothing and
  // leaves `out` as it was.
  bool take(std::size_t count, char* out) {
    if (count > rest_.size()) return false;
    std::memcpy(out, rest_.data(), count);
    rest_.remove_prefix(count);
    return true;
  }
  bool take(std::size_t count, std::string& out) {
    if (count > rest_.size()) return false;
    out.assign(rest_.substr(0, count));
    rest_.remove_prefix(count);
    return true;
  }

 private:
  std::string_view rest_;
  std::uint64_t size_;
};

// Reads from a spill or from bytes in memory.
class In {
 public:
  explicit In(TranscriptSpill& spill) : spill_(&spill) {}
  explicit In(Bytes& bytes) : bytes_(&bytes) {}
  bool ok() const { return ok_; }

  // After a failure this gives T's zero value without reading on, so a flag becomes false, a
  // length 0 and a text empty. Such values look real; they may be used only once ok() has been
  // checked.
  template <class T>
    requires std::is_trivially_copyable_v<T>
  T raw() {
    T value{};
    ok_ = ok_ && take(sizeof value, reinterpret_cast<char*>(&value));
    return value;
  }
  std::string text() {
    std::string value;
    const auto size = raw<std::uint64_t>();
    ok_ = ok_ && take(static_cast<std::size_t>(size), value);
    return value;
  }
  bool flag() { return raw<std::uint8_t>() != 0; }
  WallTime time() { return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds(raw<std::int64_t>()))); }
  // An absent value is a single zero byte, and `get` is not called for it. When `get` itself
  // fails, the optional still holds a default value, and only ok() tells the difference.
  template <class Get>
  auto maybe(Get&& get) -> std::optional<decltype(get())> {
    if (!flag() || !ok_) return std::nullopt;
    return get();
  }
  std::optional<std::string> maybeText() {
    return maybe([&] { return text(); });
  }
  // A count of things each at least `least` bytes long: more than the spill could hold is no count.
  std::size_t count(std::uint64_t least = 1) {
    const auto n = raw<std::uint64_t>();
    // Dividing avoids the overflow that n * least could run into. With 100 bytes and least 10, a
    // count of 10 passes and 11 fails. Failure yields 0, so a corrupt count never reaches an
    // allocation.
    if (n > size() / least) ok_ = false;
    return ok_ ? static_cast<std::size_t>(n) : 0;
  }
  JSONValue json(int depth = 0) {
    // Bounds the recursion, so that corrupt bytes cannot nest until the stack runs out. The
    // outermost value has depth 0.
    if (depth > 512) ok_ = false;
    const auto kind = static_cast<JSONValue::Kind>(raw<std::uint8_t>());
    if (!ok_) return {};
    switch (kind) {
      case JSONValue::Kind::boolean: return JSONValue(flag());
      case JSONValue::Kind::number: return JSONValue(raw<double>());
      case JSONValue::Kind::string: return JSONValue(text());
      case JSONValue::Kind::array: {
        // Every element takes at least its kind byte, so the default bound of count() fits. After
        // a failure the remaining elements return at once as null.
        JSONArray array(count());
        for (JSONValue& one : array) one = json(depth + 1);
        return JSONValue(std::move(array));
      }
      case JSONValue::Kind::object: {
        JSONObject object;
        for (std::size_t i = count(); i > 0 && ok_; --i) {
          // The key is read in a statement of its own: as arguments of one call, key and value
          // could be read in either order.
          std::string key = text();
          object.insert_or_assign(std::move(key), json(depth + 1));
        }
        return JSONValue(std::move(object));
      }
      case JSONValue::Kind::null: return {};
    }
    // A kind byte that matches no case ends up here and fails the whole read.
    ok_ = false;
    return {};
  }

 private:
  bool take(std::size_t count, char* out) { return spill_ ? spill_->take(count, out) : bytes_->take(count, out); }
  bool take(std::size_t count, std::string& out) {
    return spill_ ? spill_->take(count, out) : bytes_->take(count, out);
  }
  std::uint64_t size() const { return spill_ ? spill_->size() : bytes_->size(); }

  // Exactly one of the two pointers is set, by the constructor used; take and size choose the
  // source by whether spill_ is null.
  TranscriptSpill* spill_ = nullptr;
  Bytes* bytes_ = nullptr;
  bool ok_ = true;
};

void putCard(Out& out, const ToolCard& card) {
  out.text(card.id);
  out.text(card.name);
  out.json(card.input);
  out.raw<std::uint8_t>(static_cast<std::uint8_t>(card.status));
  out.maybeText(card.output);
  out.maybeText(card.autoNote);
  out.maybe(card.startedAt, [&](WallTime at) { out.time(at); });
  out.maybe(card.took, [&](double took) { out.raw(took); });
}

ToolCard getCard(In& in) {
  ToolCard card;
  card.id = in.text();
  card.name = in.text();
  card.input = in.json();
  card.status = static_cast<ToolCard::Status>(in.raw<std::uint8_t>());
  // A status byte past `failed` is read as `failed` instead of refusing the card, so no value
  // beyond it gets into the card.
  if (card.status > ToolCard::Status::failed) card.status = ToolCard::Status::failed;
  card.output = in.maybeText();
  card.autoNote = in.maybeText();
  card.startedAt = in.maybe([&] { return in.time(); });
  card.took = in.maybe([&] { return in.raw<double>(); });
  return card;
}

void putSummary(Out& out, const RunSummary& summary) {
  out.raw<std::uint8_t>(static_cast<std::uint8_t>(summary.subtype));
  // The plain numbers are written at their fields' own width, while getSummary reads each as a
  // 64-bit integer. Changing a field's type means changing both functions.
  out.raw(summary.turns);
  out.raw(summary.usage.inputTokens);
  out.raw(summary.usage.outputTokens);
  out.maybe(summary.usage.costUSD, [&](double cost) { out.raw(cost); });
  out.raw(summary.usage.cacheReadTokens);
  out.raw(summary.usage.cacheWriteTokens);
  out.maybeText(summary.message);
  out.maybeText(summary.errorKind);
}

RunSummary getSummary(In& in) {
  RunSummary summary;
  summary.subtype = static_cast<RunResult::Subtype>(in.raw<std::uint8_t>());
  if (summary.subtype > RunResult::Subtype::error) summary.subtype = RunResult::Subtype::error;
  summary.turns = in.raw<std::int64_t>();
  summary.usage.inputTokens = in.raw<std::int64_t>();
  summary.usage.outputTokens = in.raw<std::int64_t>();
  summary.usage.costUSD = in.maybe([&] { return in.raw<double>(); });
  summary.usage.cacheReadTokens = in.raw<std::int64_t>();
  summary.usage.cacheWriteTokens = in.raw<std::int64_t>();
  summary.message = in.maybeText();
  summary.errorKind = in.maybeText();
  return summary;
}

// The byte after the id is the alternative's position in ChatItem::Kind, so the variant's order is
// part of the form. The payload follows with no length of its own.
void putItem(Out& out, const ChatItem& item) {
  out.raw(item.id);
  out.raw<std::uint8_t>(static_cast<std::uint8_t>(item.kind.index()));
  std::visit(
      [&](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, ChatItem::Answer> || std::is_same_v<K, ChatItem::Thinking>) {
          out.text(kind.text);
          out.flag(kind.streaming);
        } else if constexpr (std::is_same_v<K, ChatItem::Task> || std::is_same_v<K, ChatItem::Goal>) {
          out.text(kind.text);
          out.flag(kind.failed);
        } else if constexpr (std::is_same_v<K, ChatItem::Tool>) {
          putCard(out, kind.card);
        } else if constexpr (std::is_same_v<K, ChatItem::Result>) {
          putSummary(out, kind.summary);
        } else if constexpr (std::is_same_v<K, ChatItem::Compacted>) {
          out.text(kind.trigger);
        } else if constexpr (std::is_same_v<K, ChatItem::Image>) {
          out.text(kind.image.mediaType);
          out.text(kind.image.data);
          out.flag(kind.image.fromTool);
        } else {
          // A new alternative with a `text` member would land here without a compile error, and
          // any further fields it has would be lost. Give it a branch here and in getItem.
          out.text(kind.text);  // User, Notice, Attached
        }
      },
      item.kind);
}

// Turns an index known only at run time into a default-built alternative by trying each position
// in turn: index 2 fails against 0 and 1, then matches. An index past the last gives the variant's
// default, which getItem rules out beforehand.
template <std::size_t I = 0>
ChatItem::Kind emptyKind(std::size_t index) {
  if constexpr (I < std::variant_size_v<ChatItem::Kind>) {
    if (index == I) return ChatItem::Kind(std::in_place_index<I>);
    return emptyKind<I + 1>(index);
  } else {
    return ChatItem::Kind();
  }
}

bool getItem(In& in, ChatItem& item) {
  item.id = in.raw<std::int64_t>();
  const std::size_t index = in.raw<std::uint8_t>();
  // A failed read also gives index 0, a valid alternative, so ok() has to be asked together with
  // the range.
  if (!in.ok() || index >= std::variant_size_v<ChatItem::Kind>) return false;
  item.kind = emptyKind(index);
  std::visit(
      [&](auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, ChatItem::Answer> || std::is_same_v<K, ChatItem::Thinking>) {
          kind.text = in.text();
          kind.streaming = in.flag();
        } else if constexpr (std::is_same_v<K, ChatItem::Task> || std::is_same_v<K, ChatItem::Goal>) {
          kind.text = in.text();
          kind.failed = in.flag();
        } else if constexpr (std::is_same_v<K, ChatItem::Tool>) {
          kind.card = getCard(in);
        } else if constexpr (std::is_same_v<K, ChatItem::Result>) {
          kind.summary = getSummary(in);
        } else if constexpr (std::is_same_v<K, ChatItem::Compacted>) {
          kind.trigger = in.text();
        } else if constexpr (std::is_same_v<K, ChatItem::Image>) {
          kind.image.mediaType = in.text();
          kind.image.data = in.text();
          kind.image.fromTool = in.flag();
        } else {
          kind.text = in.text();
        }
      },
      item.kind);
  // Texts and flags cut short are noticed only here; on false the item may be partly filled and is
  // not to be used.
  return in.ok();
}

// How an item is written among a transcript's: whole, or named by where the same spill holds it already.
enum class Entry : std::uint8_t { whole = 0, named = 1 };

// Named items' bytes, read a window at a time: they lie in the spill in the order the items are named.
class NamedBytes {
 public:
  explicit NamedBytes(const TranscriptSpill& spill) : spill_(spill) {}
  // The comparisons run in this order so that the unsigned subtractions cannot wrap. With a window
  // of 1048576 bytes from offset 1000, an item of 2000 bytes at 1049000 has only 576 bytes left in
  // it, so a new window is read from 1049000. `at` must not lie past the spill's end, and the view
  // holds only until the next call.
  std::optional<std::string_view> at(std::uint64_t at, std::size_t size) {
    if (at < from_ || at - from_ > window_.size() || size > window_.size() - (at - from_)) {
      const std::uint64_t want = std::min<std::uint64_t>(std::max<std::uint64_t>(size, windowSize), spill_.size() - at);
      if (!spill_.readAt(at, static_cast<std::size_t>(want), window_)) return std::nullopt;
      from_ = at;
    }
    return std::string_view(window_).substr(static_cast<std::size_t>(at - from_), size);
  }

 private:
  static constexpr std::size_t windowSize = std::size_t{1} << 20;
  const TranscriptSpill& spill_;
  std::string window_;
  std::uint64_t from_ = 0;
};

// The transcript's items, a lent one as its spill holds it; given `placed`, every item worth lending is placed
// in the spill written to, and lent (let go in `items`) when it comes before `lendBefore`.
bool writeItems(const std::vector<ChatItem>& written, const LentItems& lent, Out& out, TranscriptSpill& spill,
                LentItems* placed, std::size_t lendBefore, std::vector<ChatItem>* items) {
  for (std::size_t i = 0; i < written.size() && out.ok(); ++i) {
    const ChatItem& item = written[i];
    const LentItems::Place* was = lent.empty() ? nullptr : lent.find(item.id);
    // Naming works only if the offset refers to the very spill being written. Lent items held
    // anywhere else have their bytes copied below.
    if (was && was->lent && was->own && lent.ownSpill().get() == &spill) {
      out.raw(Entry::named);
      out.raw(was->at);
      out.raw(was->size);
      if (placed) placed->add({item.id, was->at, was->size, true});
      continue;
    }
    out.raw(Entry::whole);
    // Taken after the entry byte, so the place starts at the item's id, where getItem and readItem
    // begin to parse.
    const std::uint64_t at = spill.position();
    if (was && was->lent) {
      // Memory has only the light form of a lent item, so its stored bytes are copied as they are,
      // without parsing them.
      const std::optional<std::string> bytes = lent.bytes(*was);
      if (!bytes) return false;
      out.bytes(*bytes);
    } else {
      putItem(out, item);
    }
    const std::uint64_t size = spill.position() - at;
    // A place stores its size in 32 bits; a larger item is still written but gets no place and
    // stays whole in memory.
    if (!placed || size > std::numeric_limits<std::uint32_t>::max()) continue;
    const bool lentNow = was && was->lent;
    if (!lentNow && !LentItems::lendable(item)) continue;
    // With lendBefore 3, items 0 to 2 are lent, while later ones are only placed and stay whole in
    // memory. An item lent already stays lent wherever it stands.
    const bool lend = lentNow || i < lendBefore;
    // `item` refers to this same element when a transcript is written lending, so it may be
    // lightened only after putItem has written it whole.
    if (lend && !lentNow && items) LentItems::lighten((*items)[i]);
    placed->add({item.id, at, static_cast<std::uint32_t>(size), lend});
  }
  return out.ok();
}

}  // namespace

bool ChatTranscriptCodec::write(const ChatTranscript& transcript, TranscriptSpill& spill) {
  return write(transcript, spill, nullptr, 0, nullptr);
}

// The pointer returned is one more holder, so asking again while the caller keeps it gives null.
std::shared_ptr<TranscriptSpill> ChatTranscriptCodec::appendableSpill(const ChatTranscript& transcript) {
  const std::shared_ptr<TranscriptSpill>& own = transcript.lent_.ownSpill();
  // Only while no copy of the transcript may append to it still, and it can be written on.
  if (transcript.lent_.spill() || !own || own.use_count() > 1 || own->failed()) return nullptr;
  return own;
}

bool ChatTranscriptCodec::writeLending(ChatTranscript& transcript, const std::shared_ptr<TranscriptSpill>& spill,
                                       std::size_t lendBefore) {
  LentItems placed(spill);
  if (!write(transcript, *spill, &placed, lendBefore, &transcript.items_)) return false;
  // The old lent_ is replaced only now because writeItems still reads the lent items through it
  // during the write.
  transcript.lent_ = std::move(placed);
  transcript.wholeFrom_.reset();
  return true;
}

// The shared body of both ways to write. The order is the item count, the items, the counters, the
// thinking times and open period, then the two walk starts; read takes them in the same order.
bool ChatTranscriptCodec::write(const ChatTranscript& transcript, TranscriptSpill& spill, LentItems* placed,
                                std::size_t lendBefore, std::vector<ChatItem>* items) {
  Out out(spill);
  out.raw<std::uint64_t>(transcript.items_.size());
  if (!writeItems(transcript.items_, transcript.lent_, out, spill, placed, lendBefore, items)) return false;
  out.raw(transcript.nextID_);
  out.raw(transcript.shellCount_);
  out.raw<std::uint64_t>(transcript.thinkingSeconds_.size());
  for (const auto& [id, seconds] : transcript.thinkingSeconds_) {
    out.raw(id);
    out.raw(seconds);
  }
  out.maybe(transcript.thinkingSince_, [&](WallTime at) { out.time(at); });
  out.maybe(transcript.thinkingTook_, [&](double took) { out.raw(took); });
  out.raw<std::uint64_t>(transcript.streamingFrom_);
  out.raw<std::uint64_t>(transcript.openFrom_);
  return out.ok() && spill.flush();
}

std::optional<ChatTranscript> ChatTranscriptCodec::read(TranscriptSpill& spill, Clock& clock, std::uint64_t from) {
  return read(spill, clock, nullptr, from);
}

// Items are lightened while they are parsed, and their places join the transcript at the end. If
// the read fails, the half-read transcript is dropped along with them.
std::optional<ChatTranscript> ChatTranscriptCodec::readLending(const std::shared_ptr<TranscriptSpill>& spill,
                                                               Clock& clock, std::uint64_t from) {
  LentItems lent(spill);
  std::optional<ChatTranscript> transcript = read(*spill, clock, &lent, from);
  if (transcript) transcript->lent_ = std::move(lent);
  return transcript;
}

std::optional<ChatTranscript> ChatTranscriptCodec::read(TranscriptSpill& spill, Clock& clock, LentItems* lent,
                                                        std::uint64_t from) {
  spill.rewind(from);
  In in(spill);
  NamedBytes named(spill);
  ChatTranscript transcript(clock);
  transcript.items_.resize(in.count(10));  // an entry, an id and a kind at least
  for (ChatItem& item : transcript.items_) {
    const auto entry = static_cast<Entry>(in.raw<std::uint8_t>());
    std::uint64_t at = 0;
    std::uint64_t size = 0;
    if (entry == Entry::named) {
      // Eight bytes of offset and four of size. With `from` 500, an item at 480 may be at most 20
      // bytes long; testing `at` first keeps from - at from wrapping.
      at = in.raw<std::uint64_t>();
      size = in.raw<std::uint32_t>();
      // Named items lie before the transcript.
      if (!in.ok() || at > from || size > from - at) return std::nullopt;
      const std::optional<std::string_view> bytes = named.at(at, static_cast<std::size_t>(size));
      if (!bytes) return std::nullopt;
      Bytes source(*bytes);
      // A separate In parses the named bytes, so `in` stays just behind the entry and goes on with
      // the next one.
      In one(source);
      if (!getItem(one, item)) return std::nullopt;
    } else if (entry == Entry::whole) {
      // Measured as in writeItems, from behind the entry byte, so the place made below covers the
      // same bytes.
      at = spill.position();
      if (!getItem(in, item)) return std::nullopt;
      size = spill.position() - at;
    } else {
      return std::nullopt;
    }
    // lendable is asked while the item is still whole, before lighten cuts it down. Without
    // `lent`, every item stays whole.
    if (!lent || !LentItems::lendable(item) || size > std::numeric_limits<std::uint32_t>::max()) continue;
    LentItems::lighten(item);
    lent->add({item.id, at, static_cast<std::uint32_t>(size), true});
  }
  transcript.nextID_ = in.raw<std::int64_t>();
  transcript.shellCount_ = in.raw<std::int64_t>();
  for (std::size_t i = in.count(); i > 0 && in.ok(); --i) {
    const auto id = in.raw<std::int64_t>();
    transcript.thinkingSeconds_.insert_or_assign(id, in.raw<double>());
  }
  transcript.thinkingSince_ = in.maybe([&] { return in.time(); });
  transcript.thinkingTook_ = in.maybe([&] { return in.raw<double>(); });
  // The walk starts are indexes into the items, so they are capped at the count: a stored 9 with 5
  // items becomes 5, the end.
  const std::size_t items = transcript.items_.size();
  transcript.streamingFrom_ = std::min<std::size_t>(in.raw<std::uint64_t>(), items);
  transcript.openFrom_ = std::min<std::size_t>(in.raw<std::uint64_t>(), items);
  if (!in.ok()) return std::nullopt;
  return transcript;
}

// Writes no entry byte and does not flush; the bytes begin with the item's id, as readItem expects
// them.
bool ChatTranscriptCodec::writeItem(const ChatItem& item, TranscriptSpill& spill) {
  Out out(spill);
  putItem(out, item);
  return out.ok();
}

// The item copies its texts out of `bytes`, so the caller may let the buffer go afterwards.
std::optional<ChatItem> ChatTranscriptCodec::readItem(std::string_view bytes) {
  Bytes source(bytes);
  In in(source);
  ChatItem item;
  if (!getItem(in, item)) return std::nullopt;
  return item;
}

}  // namespace quv
