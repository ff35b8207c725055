// A transcript line reads alike by the direct scan and by the full parse: whenever the scan reads a line, the
// verdict (event, skipped kind, unreadable) and the event are the parse's, to the byte of what is written back
// and of the payload kept; and no line crashes either way. The first byte also chooses to set the rest inside a
// line this version writes (as a text, a payload or a block list), so that well-formed lines are read often.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session/session_store.h"
#include "engine/session/transcript_line.h"

namespace {

void check(bool condition, const char* what, std::string_view line) {
  if (!condition) {
    std::fprintf(stderr, "transcript lines fuzz: %s\nline: %.*s\n", what, static_cast<int>(line.size()), line.data());
    std::abort();
  }
}

std::string lineOf(unsigned char mode, std::string_view rest) {
  const std::string stamp = R"("timestamp":"2026-01-01T00:00:01Z","uuid":"6F1A7B9C-3D2E-4F50-8A6B-7C8D9E0F1A2B")";
  switch (mode % 5) {
    case 1:
      return R"({"blocks":[{"text":")" + std::string(rest) + R"(","type":"text"}],)" + stamp + R"(,"type":"user"})";
    case 2:
      return R"({"payload":)" + std::string(rest) + "," + stamp + R"(,"type":"goal"})";
    case 3:
      return R"({"blocks":)" + std::string(rest) + "," + stamp + R"(,"type":"assistant"})";
    case 4:
      return "{" + stamp + "," + std::string(rest) + "}";
    default:
      return std::string(rest);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string line = lineOf(data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  static quv::transcript_line::Decoder decoder;
  std::vector<quv::SessionEvent> parsed, scanned, decoded;
  const auto byParse = decoder.parsed(line, &parsed);
  const auto byScan = decoder.scanned(line, &scanned);
  check(decoder.decode(line, &decoded) == byParse && decoded == parsed, "the reader's verdict is not the parse's", line);
  if (!byScan) return 0;
  check(*byScan == byParse, "the scan's verdict is not the parse's", line);
  check(scanned == parsed, "the scan's event is not the parse's", line);
  if (scanned.size() == 1) {
    const auto a = quv::SessionStore::encodeLine(scanned.front());
    const auto b = quv::SessionStore::encodeLine(parsed.front());
    check(a.has_value() == b.has_value() && (!a || *a == *b), "the scan's event is written otherwise", line);
    const auto& x = scanned.front().payload;
    const auto& y = parsed.front().payload;
    check(x.has_value() == y.has_value() && (!x || x->text() == y->text()), "the scan keeps another payload", line);
    const auto& r = scanned.front().result;
    const auto& s = parsed.front().result;
    check(!r || r->durationMS == s->durationMS, "the scan reads another duration", line);
  }
  return 0;
}
