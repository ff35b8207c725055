/*
 * Looks parsed Markdown up in two maps held by one static object and, on a miss, parses, counts
 * and stores the result. Results are shared pointers to const data, so one a caller holds outlives
 * its eviction. Nothing here locks, and even a hit reorders entries, so lookups too must stay on
 * one thread.
 */
#include "app/chat/markdown_cache.h"

#include "app/chat/lru_cache.h"
#include "core/transcript/markdown_blocks.h"
#include "core/workspace/timing.h"

namespace quv::app {

namespace {

struct Caches {
  LruCache<std::string, MarkdownCache::Blocks> blocks{MarkdownCache::kBlockEntries};
  LruCache<std::string, MarkdownCache::Inline> inlines{MarkdownCache::kInlineEntries};
  std::size_t splits = 0;
  std::size_t inlineParses = 0;
};

// Built on the first call, so it does not depend on the order in which other statics are
// initialised.
Caches& caches() {
  static Caches instance;
  return instance;
}

// Streaming calls come through here as well, so they raise the counter each time.
MarkdownCache::Blocks split(std::string_view text) {
  ++caches().splits;
  return Timing::shared().sample("md.split", [&] {
    return std::make_shared<const std::vector<MarkdownBlock>>(markdown_blocks::split(text));
  });
}

}  // namespace

MarkdownCache::Blocks MarkdownCache::blocks(std::string_view text, bool streaming) {
  if (streaming) return split(text);
  std::string key(text);
  if (const Blocks* found = caches().blocks.find(key)) return *found;
  return caches().blocks.put(std::move(key), split(text));
}

MarkdownCache::Inline MarkdownCache::inlineText(std::string_view text) {
  std::string key(text);
  if (const Inline* found = caches().inlines.find(key)) return *found;
  ++caches().inlineParses;
  auto styled = Timing::shared().sample("md.inline", [&] {
    return std::make_shared<const StyledText>(
        styledInline(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
  });
  return caches().inlines.put(std::move(key), std::move(styled));
}

std::size_t MarkdownCache::splits() { return caches().splits; }
std::size_t MarkdownCache::inlineParses() { return caches().inlineParses; }
// Unlike a find, this check leaves the order of use alone, so it does not alter what is evicted
// next.
bool MarkdownCache::holdsBlocks(std::string_view text) { return caches().blocks.contains(std::string(text)); }
bool MarkdownCache::holdsInline(std::string_view text) { return caches().inlines.contains(std::string(text)); }

void MarkdownCache::resetForTesting() {
  caches().blocks.clear();
  caches().inlines.clear();
  caches().splits = 0;
  caches().inlineParses = 0;
}

}  // namespace quv::app
