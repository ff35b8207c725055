/*
 * Finds the characters for a reference name by binary search in a constant table compiled in from
 * an include file, with compare() giving the order.
 */
#include "app/chat/html_entities.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace quv::app::html_entities {

namespace {

struct Entity {
  std::string_view name;
  std::u16string_view value;
};

// The search needs these entries in ascending order as compare() sees them, a name before the
// longer ones that begin with it.
constexpr Entity kTable[] = {
#include "app/chat/html_entities_table.inc"
};

// Compares an ASCII name with UTF-16 text, code unit by code unit.
int compare(std::string_view a, QStringView b) {
  const std::size_t n = std::min<std::size_t>(a.size(), static_cast<std::size_t>(b.size()));
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = static_cast<unsigned char>(a[i]);
    const char16_t y = b[static_cast<qsizetype>(i)].unicode();
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == static_cast<std::size_t>(b.size())) return 0;
  return a.size() < static_cast<std::size_t>(b.size()) ? -1 : 1;
}

}  // namespace

std::optional<QStringView> lookup(QStringView name) {
  const auto found = std::lower_bound(std::begin(kTable), std::end(kTable), name,
                                      [](const Entity& e, QStringView key) { return compare(e.name, key) < 0; });
  if (found == std::end(kTable) || compare(found->name, name) != 0) return std::nullopt;
  // The view points into constant data, so it stays valid after the call.
  return QStringView(found->value.data(), static_cast<qsizetype>(found->value.size()));
}

}  // namespace quv::app::html_entities
