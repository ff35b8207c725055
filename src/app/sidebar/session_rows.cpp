/*
 * Builds the rows of the session list inside one constructor. A first pass copies the texts of
 * each distinct id into an entry and remembers which entry each list position uses. The open ids
 * are then resolved through the same hash table and claim their entries; the unclaimed rest is
 * dated, counted per age and placed into sections. Later steps read the marks and ages that
 * earlier ones leave, so their order matters.
 */
#include "app/sidebar/session_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <limits>

namespace quv::app {

namespace {

// The first entry of each id, by open addressing over a table at least half again the ids' count.
class FirstEntries {
 public:
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

  // The size is a power of two so that a mask can wrap the probe: 10 ids ask for 15 slots and get
  // 16, no ids get 8. With at most `count` ids stored, a slot stays free, which is what ends the
  // search for an absent id.
  explicit FirstEntries(std::size_t count) : slots_(std::bit_ceil(std::max<std::size_t>(count + count / 2, 8)), none) {}

  // The slot of `id`: its first entry, or `none` to be filled. `idOf` gives the id of an entry.
  template <typename IdOf>
  std::uint32_t& slot(std::string_view id, const IdOf& idOf) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>{}(id) & mask;; at = (at + 1) & mask) {
      std::uint32_t& entry = slots_[at];
      // The result is a reference into the table: a caller that finds `none` can store its entry
      // there, while one that only looks up leaves the slot as it is.
      if (entry == none || idOf(entry) == id) return entry;
    }
  }

 private:
  std::vector<std::uint32_t> slots_;
};

bool has(const std::set<std::string, std::less<>>& ids, std::string_view id) {
  return !ids.empty() && ids.contains(id);
}

int unreadOf(const SessionListState& state, std::string_view id) {
  if (state.unread.empty()) return 0;
  const auto found = state.unread.find(id);
  return found == state.unread.end() ? 0 : found->second;
}

}  // namespace

SessionRows::SessionRows(const SessionListState& state, WallTime now, std::string_view zone) {
  if (!state.signedIn) return;
  const std::vector<SessionMeta>& sessions = state.sessions;
  std::size_t bytes = 0;
  for (const SessionMeta& meta : sessions) {
    bytes += meta.id.size() + meta.cwd.size() + (meta.title ? meta.title->size() : 0) +
             (meta.forkedFrom ? meta.forkedFrom->size() : 0);
  }
  text_.reserve(bytes);
  entries_.reserve(sessions.size());

  // Each listed session's entry: a repeated id shares its first one.
  FirstEntries first(sessions.size());
  const auto idOf = [this](std::uint32_t entry) { return text(entry, 0); };
  std::vector<std::uint32_t> entryOf(sessions.size());
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const SessionMeta& meta = sessions[i];
    std::uint32_t& slot = first.slot(meta.id, idOf);
    if (slot == FirstEntries::none) {
      Entry entry;
      // An id of 2 bytes and a folder of 5, with neither title nor fork source, give ends 0, 2, 7,
      // 7, 7 at the start of the buffer. An empty title gives the same offsets, so the flags below
      // tell it from a missing one.
      entry.ends[0] = text_.size();
      text_ += meta.id;
      entry.ends[1] = text_.size();
      text_ += meta.cwd;
      entry.ends[2] = text_.size();
      if (meta.title) text_ += *meta.title;
      entry.ends[3] = text_.size();
      if (meta.forkedFrom) text_ += *meta.forkedFrom;
      entry.ends[4] = text_.size();
      entry.updatedAt = meta.updatedAt;
      entry.hasTitle = meta.title.has_value();
      entry.hasFork = meta.forkedFrom.has_value();
      slot = static_cast<std::uint32_t>(entries_.size());
      entries_.push_back(entry);
    }
    entryOf[i] = slot;
  }

  // The open sessions that are listed, in opening order, each once.
  std::vector<bool> open(entries_.size());
  Section openSection;
  for (const std::string& id : state.openIDs) {
    const std::uint32_t entry = first.slot(id, idOf);
    // An id that no listed session has is skipped, as is one already taken.
    if (entry == FirstEntries::none || open[entry]) continue;
    open[entry] = true;
    openSection.rows.push_back(Row{entry, unreadOf(state, id),
                                   open_sessions::rowState(true, has(state.running, id), has(state.waiting, id)),
                                   has(state.inUse, id)});
  }
  if (!openSection.rows.empty()) sections_.push_back(std::move(openSection));

  // The rest by age, in list order; the groups in display order, empty ones left out.
  std::array<std::size_t, open_sessions::allAges.size()> counts{};
  open_sessions::AgeSorter sorter(now, zone);
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    if (open[e]) continue;
    entries_[e].age = sorter.age(entries_[e].updatedAt);
  }
  // Counts go by list position, not by entry: ids a, a, b of one age make two entries but three
  // rows.
  for (const std::uint32_t entry : entryOf) {
    if (!open[entry]) ++counts[static_cast<std::size_t>(entries_[entry].age)];
  }
  // Stays 0 for an empty group and is not read then, since no row has that age.
  std::array<std::size_t, open_sessions::allAges.size()> sectionOf{};
  for (Age age : open_sessions::allAges) {
    const auto a = static_cast<std::size_t>(age);
    if (counts[a] == 0) continue;
    sectionOf[a] = sections_.size();
    sections_.push_back(Section{age, {}});
    sections_.back().rows.reserve(counts[a]);
  }
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const std::uint32_t entry = entryOf[i];
    if (open[entry]) continue;
    const std::string_view id = sessions[i].id;
    sections_[sectionOf[static_cast<std::size_t>(entries_[entry].age)]].rows.push_back(
        Row{entry, unreadOf(state, id), RowState::closed, has(state.inUse, id)});
  }
}

// Entry numbers have a meaning only within one SessionRows, so the texts themselves are compared,
// after the cheap fields.
bool SessionRows::sameContent(const Row& row, const SessionRows& rows, const Row& other) const {
  return row.state == other.state && row.unread == other.unread && row.inUse == other.inUse &&
         updatedAt(row) == rows.updatedAt(other) && id(row) == rows.id(other) && folder(row) == rows.folder(other) &&
         title(row) == rows.title(other) && forkedFrom(row) == rows.forkedFrom(other);
}

}  // namespace quv::app
