/*
 * Cuts a byte stream into characters that are either kept in a head or only counted. append()
 * moves complete UTF-8 sequences from raw_ to pending_, and segment() splits pending_ while
 * holding back the last character, which later bytes may extend. finish() flushes both buffers and
 * moves the result out, so it has to be the last call. attachNotice() then works on that result,
 * adjusting the counts where the text itself is gone.
 */
#include "engine/proc/output_capture.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstring>

#include "engine/base/text.h"
#include "engine/proc/memory_guard.h"

namespace quv {

namespace {

// One character that never stops growing (a base with endless combining marks) is cut here, so the
// pending text stays bounded.
constexpr std::size_t maxPendingBytes = 64u << 10;

bool isAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

struct OutputCapture::Segmenter {
  std::unique_ptr<icu::BreakIterator> iterator;
  Segmenter() {
    UErrorCode status = U_ZERO_ERROR;
    iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // A null iterator sends segment() to its fallback, which counts code points.
    if (U_FAILURE(status)) iterator.reset();
  }
};

OutputCapture::OutputCapture(std::size_t keepCharacters, std::size_t keepBytes)
    : keepCharacters_(keepCharacters), keepBytes_(keepBytes) {}

OutputCapture::~OutputCapture() = default;

void OutputCapture::append(std::string_view bytes) {
  raw_.append(bytes);
  std::size_t complete = text::completeUTF8Prefix(raw_);
  std::string_view ready(raw_.data(), complete);
  if (text::isValidUTF8(ready)) {
    pending_.append(ready);
  } else {
    pending_ += text::repairUTF8(ready);
  }
  // ready points into raw_, so the erase has to wait until pending_ holds its copy.
  raw_.erase(0, complete);
  segment(false);
}

CapturedOutput OutputCapture::finish() {
  if (!raw_.empty()) {
    pending_ += text::repairUTF8(raw_);
    raw_.clear();
  }
  segment(true);
  return std::move(out_);
}

void OutputCapture::emitCluster(std::string_view cluster) {
  // Tracked for kept and dropped characters alike, so the final run of line feeds may begin in the
  // head and end beyond it.
  if (cluster == "\n") {
    ++out_.trailingLineFeeds;
  } else {
    out_.trailingLineFeeds = 0;
  }
  if (!spilled_ && headCount_ < keepCharacters_ && out_.head.size() + cluster.size() <= keepBytes_) {
    out_.head.append(cluster);
    ++headCount_;
    return;
  }
  // Once one character does not fit, all later ones are dropped too, even a shorter one that would
  // fit, so the head stays an unbroken prefix.
  spilled_ = true;
  ++out_.omitted;
}

// Plain ASCII ends every character after one byte, except a carriage return before a line feed.
void OutputCapture::countAscii(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && !spilled_) {
    std::size_t len = (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    emitCluster(text.substr(i, len));
    i += len;
  }
  if (i >= text.size()) return;
  std::string_view rest = text.substr(i);
  std::uint64_t pairs = 0;
  for (const char* p = rest.data(); (p = static_cast<const char*>(std::memchr(p, '\r', rest.data() + rest.size() - p)));) {
    if (p + 1 < rest.data() + rest.size() && p[1] == '\n') ++pairs;
    ++p;
  }
  // After the spill nothing is stored, so bytes are counted in bulk: "a\r\nb\n" is 5 bytes with 1
  // pair, hence 4 characters.
  out_.omitted += rest.size() - pairs;
  std::uint64_t feeds = 0;
  std::size_t j = rest.size();
  while (j > 0 && rest[j - 1] == '\n' && !(j >= 2 && rest[j - 2] == '\r')) {
    ++feeds;
    --j;
  }
  // If the rest is nothing but line feeds, it continues the run counted before it; otherwise a new
  // run starts.
  out_.trailingLineFeeds = (j == 0) ? out_.trailingLineFeeds + feeds : feeds;
}

void OutputCapture::segment(bool final) {
  if (pending_.empty()) return;
  std::string_view text(pending_);
  std::size_t done = 0;  // bytes of `text` handed on as whole characters

  if (isAscii(text)) {
    // Hold back the last character: a combining mark in the next piece may still join it.
    std::size_t keep = 0;
    // Holding back only the last byte of "\r\n" would count the pair as two characters.
    if (!final) keep = (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") ? 2 : 1;
    done = text.size() - keep;
    countAscii(text.substr(0, done));
  } else {
    if (!segmenter_) segmenter_ = std::make_unique<Segmenter>();
    icu::BreakIterator* it = segmenter_->iterator.get();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (it && U_SUCCESS(status)) {
      it->setText(ut, status);
    }
    if (!it || U_FAILURE(status)) {
      // No segmenter: count scalars instead of failing the command.
      if (ut) utext_close(ut);
      std::size_t i = 0;
      while (i < text.size()) {
        std::size_t next = text::nextScalarBoundary(text, i + 1);
        emitCluster(text.substr(i, next - i));
        i = next;
      }
      pending_.clear();
      return;
    }
    std::size_t previous = 0;
    // The iterator runs over UTF-8 text, so its boundaries are byte offsets that index text
    // directly.
    for (int32_t boundary = it->next(); boundary != icu::BreakIterator::DONE; boundary = it->next()) {
      auto end = static_cast<std::size_t>(boundary);
      if (end <= previous) continue;
      if (!final && end >= text.size()) break;  // the last character stays pending
      emitCluster(text.substr(previous, end - previous));
      previous = end;
    }
    // Detaches the iterator from the bytes of pending_ before the erase below changes them.
    it->setText(icu::UnicodeString());
    utext_close(ut);
    done = previous;
  }

  pending_.erase(0, done);
  if (!final && pending_.size() > maxPendingBytes) {
    // The oversized piece goes out as one character and what follows is segmented afresh, so a
    // cluster beyond 64 KiB can count more than once.
    emitCluster(pending_);
    pending_.clear();
  }
}

CapturedOutput attachNotice(CapturedOutput captured, const std::optional<std::string>& notice) {
  if (!notice) return captured;
  if (captured.omitted == 0) {
    captured.head = MemoryGuard::add(notice, std::move(captured.head));
    captured.trailingLineFeeds = 0;
    return captured;
  }
  std::uint64_t noticeCharacters = text::graphemeCount(*notice);
  if (captured.trailingLineFeeds < captured.omitted) {
    // The dropped part loses its final line feeds and gains one line feed plus the notice: 10
    // omitted, 3 of them trailing, and a notice of 20 give 10 - 3 + 1 + 20 = 28.
    captured.omitted = captured.omitted - captured.trailingLineFeeds + 1 + noticeCharacters;
  } else {
    // Everything dropped was line feeds: trimming reaches into the head.
    std::uint64_t fromHead = captured.trailingLineFeeds - captured.omitted;
    // Each of these line feeds is one byte, so the count serves as a length: with 5 trailing and 2
    // omitted, 3 bytes leave the head.
    std::size_t cut = captured.head.size() - std::min<std::size_t>(fromHead, captured.head.size());
    captured.head.resize(cut);
    captured.omitted = 0;
    captured.head = MemoryGuard::add(notice, std::move(captured.head));
  }
  captured.trailingLineFeeds = 0;
  return captured;
}

}  // namespace quv
