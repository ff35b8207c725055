/*
 * Remembers under which message id an envelope first came and refuses it under another. check()
 * judges the send time first, then under the lock loads the table if needed, drops expired
 * entries, looks the envelope up and writes the table back only if it changed. Loading, recording
 * and expiring all keep oldest_ at the earliest send time, which spares a walk through the table
 * while nothing has expired.
 */
#include "engine/dispatch/e2e_seen.h"

#include <algorithm>
#include <cmath>

#include "engine/base/isotime.h"
#include "engine/dispatch/e2e_items.h"
#include "engine/json/json_members.h"
#include "engine/json/member_writer.h"

namespace quv {

namespace {

// Whole seconds and the fraction apart: a count of nanoseconds since 1970 has more digits than a double holds, so
// converting it whole would turn .250 into .2499998.
double secondsOf(WallTime t) {
  const auto since = t.time_since_epoch();
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
  return static_cast<double>(whole.count()) + std::chrono::duration<double>(since - whole).count();
}

std::optional<double> readTime(std::string_view text) {
  const auto t = isotime::parse(text);
  return t ? std::optional(secondsOf(*t)) : std::nullopt;
}

}  // namespace

DispatchE2EResult<std::optional<std::string>> DispatchE2ESeen::check(std::string_view sender, std::string_view ctSHA256,
                                                                     std::string_view id, std::string_view sentAt,
                                                                     std::string_view createdAt) {
  const auto sent = readTime(sentAt);
  if (!sent) return std::unexpected(DispatchE2EError(e2e_texts::sentAtUnreadable));
  const double now = secondsOf(clock_->now());
  // Uses the same limit and comparison as dropExpired, so an envelope whose entry may be gone is
  // refused here: an age of 2592000 seconds passes and keeps its entry, 2592001 does neither.
  if (now - *sent > maxAge) return std::unexpected(DispatchE2EError(e2e_texts::sentAtTooOld));

  std::lock_guard guard(lock);
  Table& table = loaded();
  const std::size_t dropped = dropExpired(table, now);
  std::string key(sender);
  key += '\0';
  key += ctSHA256;
  // The same envelope under the same id is accepted again, so a message can be listed and then
  // read. On a refusal, expired entries that were dropped are still saved.
  if (const auto it = table.find(key); it != table.end() && it->second.id != id) {
    if (dropped > 0) save(table);
    return std::unexpected(DispatchE2EError(e2e_texts::replay(it->second.id)));
  }
  // An entry already there stays as it is, so opening a message again writes nothing unless
  // entries expired.
  const bool added = table.try_emplace(std::move(key), Entry{std::string(id), *sent}).second;
  if (added) oldest_ = oldest_ ? std::min(*oldest_, *sent) : *sent;
  if (added || dropped > 0) save(table);

  const auto created = readTime(createdAt);
  // A service time that does not read gives no warning. A gap of exactly 600 seconds gives none
  // either, and 750 seconds is reported as 12 minutes.
  if (!created || !(std::fabs(*created - *sent) > skew)) return std::optional<std::string>();
  return std::optional(e2e_texts::timeSkew(static_cast<long long>(std::fabs(*created - *sent) / 60)));
}

std::size_t DispatchE2ESeen::dropExpired(Table& table, double now) {
  if (!oldest_ || !(now - *oldest_ > maxAge)) return 0;
  // The earliest entry is about to go, so the minimum is built anew from the entries that stay.
  oldest_.reset();
  std::size_t dropped = 0;
  for (auto it = table.begin(); it != table.end();) {
    if (now - it->second.sent > maxAge) {
      it = table.erase(it);
      ++dropped;
      continue;
    }
    oldest_ = oldest_ ? std::min(*oldest_, it->second.sent) : it->second.sent;
    ++it;
  }
  return dropped;
}

DispatchE2ESeen::Table& DispatchE2ESeen::loaded() {
  if (known_) return *known_;
  Table table;
  for (const auto& [key, entry] : e2e_items::read(*store_, secretName)) {
    const std::string* id = json_members::string(entry, "id");
    const auto sent = json_members::numberMember(entry, "sent");
    // An entry without a text id or a numeric time is skipped, and the next save writes the table
    // without it.
    if (id && sent && table.emplace(key, Entry{*id, *sent}).second) {
      oldest_ = oldest_ ? std::min(*oldest_, *sent) : *sent;
    }
  }
  known_ = std::move(table);
  return *known_;
}

void DispatchE2ESeen::save(const Table& table) {
  // The canonical text written straight from the table, whose keys are in the canonical order (by their bytes),
  // without building the record's value first.
  std::string text;
  json::MemberWriter record(text);
  for (const auto& [key, entry] : table) {
    // "id" must come before "sent" to keep the canonical byte order of the members.
    json::MemberWriter member(record.key(key));
    member.string("id", entry.id);
    appendJSONNumber(member.key("sent"), entry.sent);
    member.close();
  }
  record.close();
  e2e_items::writeText(*store_, secretName, text);
}

}  // namespace quv
