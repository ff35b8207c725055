// Composes a shell command from the catalogue's pieces, seeded: one command is a function of its seed alone.
// Each is built around one probed family (or none, for a baseline of known runners and places): a piece of
// that family around a command that removes the target file or pushes, inside further runners and places.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "catalogue.h"

namespace quv::differential {

struct GeneratedCase {
  std::uint64_t seed = 0;
  Effect effect = Effect::remove;  // what its pieces are composed to do
  std::optional<Family> focus;     // the probed family it is built around
  std::vector<Family> families;    // every probed family it holds, the focus first
  std::string command;
};

// A program is there when it lies in /usr/bin, /bin, /usr/sbin or /sbin.
bool installed(std::string_view program);

class CommandGenerator {
 public:
  // Leaves out the pieces that run a program this machine lacks. Keeps a reference to the catalogue.
  explicit CommandGenerator(const Catalogue& catalogue);

  GeneratedCase generate(std::uint64_t seed) const;

  // One command from a single piece around the plain payload for `effect` (the piece's own text for a leaf).
  std::string single(const Piece& piece, Effect effect, std::uint64_t seed) const;

  const std::vector<const Piece*>& usable() const { return usable_; }
  const std::vector<const Piece*>& leftOut() const { return leftOut_; }

 private:
  struct Command {
    std::string text;
    Shape shape;
  };
  Command payload(Effect effect, Shape widest, std::mt19937_64& rng) const;
  Command apply(const Piece& piece, const Command& inner, Effect effect, std::mt19937_64& rng) const;
  const Piece* pick(std::optional<Family> family, bool neutral, Shape inner, Effect effect, bool leaves,
                    std::mt19937_64& rng) const;

  const Catalogue& catalogue_;
  std::vector<const Piece*> usable_;
  std::vector<const Piece*> leftOut_;
};

}  // namespace quv::differential
