#include "engine/dispatch/e2e_seen.h"

#include <cmath>

#include "engine/base/isotime.h"
#include "engine/dispatch/e2e_items.h"
#include "engine/json/json_members.h"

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
  if (now - *sent > maxAge) return std::unexpected(DispatchE2EError(e2e_texts::sentAtTooOld));

  std::lock_guard guard(lock);
  Table& table = loaded();
  const auto dropped = std::erase_if(table, [&](const auto& entry) { return now - entry.second.sent > maxAge; });
  std::string key(sender);
  key += '\0';
  key += ctSHA256;
  if (const auto it = table.find(key); it != table.end() && it->second.id != id) {
    if (dropped > 0) save(table);
    return std::unexpected(DispatchE2EError(e2e_texts::replay(it->second.id)));
  }
  const bool added = table.try_emplace(std::move(key), Entry{std::string(id), *sent}).second;
  if (added || dropped > 0) save(table);

  const auto created = readTime(createdAt);
  if (!created || !(std::fabs(*created - *sent) > skew)) return std::optional<std::string>();
  return std::optional(e2e_texts::timeSkew(static_cast<long long>(std::fabs(*created - *sent) / 60)));
}

DispatchE2ESeen::Table& DispatchE2ESeen::loaded() {
  if (known_) return *known_;
  Table table;
  for (const auto& [key, entry] : e2e_items::read(*store_, secretName)) {
    const std::string* id = json_members::string(entry, "id");
    const auto sent = json_members::numberMember(entry, "sent");
    if (id && sent) table.emplace(key, Entry{*id, *sent});
  }
  known_ = std::move(table);
  return *known_;
}

void DispatchE2ESeen::save(const Table& table) {
  JSONObject record;
  for (const auto& [key, entry] : table) record.emplace(key, JSONObject{{"id", entry.id}, {"sent", entry.sent}});
  e2e_items::write(*store_, secretName, std::move(record));
}

}  // namespace quv
