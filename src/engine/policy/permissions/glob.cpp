#include "engine/policy/permissions/glob.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "engine/base/regex.h"

namespace quv::glob {
namespace {

// Appends one literal byte so that it matches only itself.
void appendLiteral(std::string& out, unsigned char c) {
  if (c < 0x20 || c == 0x7f) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\x{";
    out += hex[c >> 4];
    out += hex[c & 0xf];
    out += '}';
  } else if (c < 0x80 && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
    out += '\\';
    out += static_cast<char>(c);
  } else {
    out += static_cast<char>(c);
  }
}

// One compiled expression, or none when it did not compile.
struct Compiled {
  std::shared_ptr<const Regex> re;
};

class Cache {
 public:
  std::shared_ptr<const Compiled> get(const std::string& expression, bool dotAll) {
    std::string key = (dotAll ? "s:" : "n:") + expression;
    {
      std::lock_guard guard(lock);
      if (auto found = entries.find(key); found != entries.end()) return found->second;
    }
    // Compiled outside the lock; two threads compiling the same expression is harmless.
    RegexOptions options;
    options.dotAll = dotAll;
    auto compiled = std::make_shared<Compiled>();
    if (auto re = Regex::compile(expression, options)) compiled->re = *re;
    std::lock_guard guard(lock);
    if (entries.find(key) == entries.end()) {
      while (entries.size() >= kCacheLimit && !order.empty()) {
        entries.erase(order.front());
        order.pop_front();
      }
      order.push_back(key);
    }
    entries[key] = compiled;
    return compiled;
  }

  std::size_t size() {
    std::lock_guard guard(lock);
    return entries.size();
  }

  void reset() {
    std::lock_guard guard(lock);
    entries.clear();
    order.clear();
  }

 private:
  std::mutex lock;
  std::unordered_map<std::string, std::shared_ptr<const Compiled>> entries;
  std::deque<std::string> order;  // insertion order; the oldest is evicted first
};

Cache& cache() {
  static Cache* shared = new Cache();
  return *shared;
}

// Whole-text match; nothing when the expression ran out of time.
std::optional<bool> run(const std::string& expression, std::string_view text, bool dotAll) {
  auto compiled = cache().get(expression, dotAll);
  if (!compiled->re) return false;
  // The whole text must match: ICU's "$" alone would also accept a final line break.
  auto found = compiled->re->matchesWhole(text);
  if (!found) return std::nullopt;
  return *found;
}

}  // namespace

std::string pathExpression(std::string_view pattern) {
  std::string out = "^";
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') {
      ++i;  // the second star
      if (i + 1 == pattern.size()) {
        out += ".*";
      } else if (pattern[i + 1] == '/') {
        out += "(?:.*/)?";
        ++i;
      } else {
        out += ".*";
      }
    } else if (c == '*') {
      out += "[^/]*";
    } else if (c == '?') {
      out += "[^/]";
    } else {
      appendLiteral(out, static_cast<unsigned char>(c));
    }
  }
  out += '$';
  return out;
}

std::string commandExpression(std::string_view pattern) {
  std::string out = "^";
  for (const char c : pattern) {
    if (c == '*') {
      out += ".*";
    } else if (c == '?') {
      out += '.';
    } else {
      appendLiteral(out, static_cast<unsigned char>(c));
    }
  }
  out += '$';
  return out;
}

bool matches(const PathGlob& pattern, std::string_view path, bool whenUndecided) {
  if (pattern.handles(path)) return pattern.matches(path);
  // "**" stands for any path below, line breaks in names included (a single "*" already crosses them).
  return run(pathExpression(pattern.pattern()), path, /*dotAll=*/true).value_or(whenUndecided);
}

bool matches(std::string_view pattern, std::string_view path, bool whenUndecided) {
  return matches(PathGlob(pattern), path, whenUndecided);
}

bool matchesCommand(std::string_view pattern, std::string_view text, bool refusing) {
  return run(commandExpression(pattern), text, /*dotAll=*/refusing).value_or(refusing);
}

bool simpleGlob(std::string_view pattern, std::string_view name) {
  // Greedy matching with a return to the last star: exact for "*" and "?" and needs no recursion.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '?') {
      // One character: a whole UTF-8 sequence.
      ++p;
      ++n;
      while (n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) ++n;
    } else if (p < pattern.size() && pattern[p] != '*' && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::size_t cacheSize() { return cache().size(); }
void resetCache() { cache().reset(); }

}  // namespace quv::glob
