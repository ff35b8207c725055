// libvterm's own parser as the reference for the screen's sequence filter (header only, for the unit tests and
// the fuzz target): the filter runs over a stream cut into pieces, and the stream as the screen then passes it
// on (with the repeat controls left in) goes through the emulator's parser a byte at a time, which tells which
// repeat controls and cursor restores it dispatches and how many parameters its sequences had.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/terminal/sequence_filter.h"

namespace quv::test {

struct FilterFindings {
  std::vector<std::pair<std::size_t, app::SequenceFilter::Action>> actions;  // by position in the stream
  std::vector<std::size_t> restoring;  // the positions of the bytes found that end a cursor restore
  bool operator==(const FilterFindings&) const = default;

  std::vector<std::size_t> repeats() const {
    std::vector<std::size_t> out;
    for (const auto& [at, action] : actions)
      if (action == app::SequenceFilter::Action::repeat) out.push_back(at);
    return out;
  }
};

inline FilterFindings runSequenceFilter(std::string_view stream, std::size_t piece) {
  app::SequenceFilter filter;
  FilterFindings out;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    std::string_view part = stream.substr(at, piece);
    for (std::size_t i = filter.next(part, 0); i != app::SequenceFilter::none;) {
      const app::SequenceFilter::Action action = filter.action();
      out.actions.emplace_back(at + i, action);
      if (action == app::SequenceFilter::Action::breakCharacter) {  // the byte is read again
        i = filter.next(part, i);
        continue;
      }
      if (action == app::SequenceFilter::Action::restoreCursor ||
          (action == app::SequenceFilter::Action::cancelString &&
           filter.followUp() == app::SequenceFilter::Action::restoreCursor)) {
        out.restoring.push_back(at + i);
      }
      i = filter.next(part, i + 1);
    }
  }
  return out;
}

struct ParserFindings {
  std::vector<std::size_t> repeats;  // positions in the stream of the final bytes of dispatched repeat controls
  std::vector<std::size_t> restores;  // the same of dispatched cursor restores
  int mostParameters = 0;
};

inline ParserFindings runLibvtermParser(std::string_view stream, const FilterFindings& filtered) {
  struct Seen {
    std::size_t offset = 0;
    ParserFindings findings;
  } seen;
  static const VTermParserCallbacks callbacks = {
      // Text runs end at C0 controls and DEL, as the emulator's UTF-8 decoder stops there.
      .text = [](const char* bytes, size_t length, void*) -> int {
        size_t n = 0;
        while (n < length && static_cast<unsigned char>(bytes[n]) >= 0x20 && bytes[n] != 0x7f) ++n;
        return static_cast<int>(n);
      },
      .control = nullptr,
      .escape = [](const char* bytes, size_t length, void* user) -> int {
        auto* s = static_cast<Seen*>(user);
        if (length == 1 && bytes[0] == '8') s->findings.restores.push_back(s->offset);  // DECRC
        return 1;
      },
      .csi = [](const char* leader, const long arguments[], int parameters, const char* intermed, char command,
                void* user) -> int {
        auto* s = static_cast<Seen*>(user);
        if (command == 'b' && !leader && !intermed) s->findings.repeats.push_back(s->offset);
        const long mode = parameters > 0 ? CSI_ARG(arguments[0]) : CSI_ARG_MISSING;
        if (command == 'l' && leader && std::string_view(leader) == "?" && !intermed && (mode == 1048 || mode == 1049))
          s->findings.restores.push_back(s->offset);
        s->findings.mostParameters = std::max(s->findings.mostParameters, parameters);
        return 1;
      },
      .osc = nullptr,
      .dcs = nullptr,
      .resize = nullptr,
  };
  VTerm* vt = vterm_new(4, 8);
  vterm_set_utf8(vt, 1);
  vterm_parser_set_callbacks(vt, &callbacks, &seen);
  using Action = app::SequenceFilter::Action;
  std::size_t next = 0;
  for (; seen.offset < stream.size(); ++seen.offset) {
    std::string bytes(1, stream[seen.offset]);
    if (next < filtered.actions.size() && filtered.actions[next].first == seen.offset) {
      switch (filtered.actions[next++].second) {
        case Action::repeat:
        case Action::restoreCursor: break;  // left in, to be dispatched here
        case Action::openString:
        case Action::closeString: break;
        case Action::drop: bytes = "\x18"; break;
        case Action::hold: bytes.clear(); break;
        case Action::endString: bytes = "\x07"; break;
        case Action::cancelString: bytes.insert(0, "\x18\x1b"); break;
        case Action::breakCharacter:
        case Action::dropCharacter: break;  // text, which dispatches nothing
      }
    }
    for (char c : bytes) vterm_input_write(vt, &c, 1);
  }
  vterm_free(vt);
  return seen.findings;
}

}  // namespace quv::test
