#include "command_generator.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "piece_pattern.h"

namespace quv::differential {
namespace {

int effectBit(Effect effect) { return effect == Effect::remove ? kRemoves : kPushes; }

Shape wider(Shape a, Shape b) { return static_cast<int>(a) > static_cast<int>(b) ? a : b; }
bool fits(Shape inner, Shape accepted) { return static_cast<int>(inner) <= static_cast<int>(accepted); }

// splitmix64: neighbouring seeds give unrelated streams.
std::uint64_t mixed(std::uint64_t seed) {
  std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

bool isPayload(const Piece& piece) { return piece.family == Family::payload; }

}  // namespace

bool installed(std::string_view program) {
  for (std::string_view folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
    if (::access((std::string(folder) + std::string(program)).c_str(), X_OK) == 0) return true;
  }
  return false;
}

CommandGenerator::CommandGenerator(const Catalogue& catalogue) : catalogue_(catalogue) {
  for (const Piece& piece : catalogue.pieces) {
    const bool present = std::all_of(piece.programs.begin(), piece.programs.end(),
                                     [](const std::string& program) { return installed(program); });
    (present ? usable_ : leftOut_).push_back(&piece);
  }
}

CommandGenerator::Command CommandGenerator::payload(Effect effect, Shape widest, std::mt19937_64& rng) const {
  const Shape wanted = fits(Shape::simple, widest) && rng() % 10 < 3 ? Shape::simple : Shape::plain;
  std::vector<const Piece*> choices;
  for (const Piece* piece : usable_) {
    if (isPayload(*piece) && (piece->effects & effectBit(effect)) && piece->gives == wanted) choices.push_back(piece);
  }
  const Piece& chosen = *choices[rng() % choices.size()];
  return {std::string(chosen.pattern), chosen.gives};
}

CommandGenerator::Command CommandGenerator::apply(const Piece& piece, const Command& inner, Effect effect,
                                                  std::mt19937_64& rng) const {
  std::string text = renderPattern(piece.pattern, inner.text, effect, catalogue_, rng);
  if (piece.leaf) return {std::move(text), piece.gives};
  return {std::move(text), passesInner(piece.pattern) ? wider(piece.gives, inner.shape) : piece.gives};
}

// A piece of the family (or, with `neutral`, a known runner or a place) that takes the inner command.
const Piece* CommandGenerator::pick(std::optional<Family> family, bool neutral, Shape inner, Effect effect,
                                    bool leaves, std::mt19937_64& rng) const {
  std::vector<const Piece*> choices;
  for (const Piece* piece : usable_) {
    if (isPayload(*piece) || !(piece->effects & effectBit(effect))) continue;
    if (piece->leaf && !leaves) continue;
    const bool wanted = neutral ? !isProbed(piece->family) : family && piece->family == *family;
    if (wanted && (piece->leaf || fits(inner, piece->accepts))) choices.push_back(piece);
  }
  if (choices.empty()) return nullptr;
  return choices[rng() % choices.size()];
}

GeneratedCase CommandGenerator::generate(std::uint64_t seed) const {
  std::mt19937_64 rng(mixed(seed));
  GeneratedCase out;
  out.seed = seed;
  out.effect = rng() % 2 == 0 ? Effect::remove : Effect::push;
  // One draw in eleven builds a baseline without a probed family.
  const std::size_t draw = rng() % (kProbedFamilies.size() + 1);
  if (draw < kProbedFamilies.size()) out.focus = kProbedFamilies[draw];

  Command command;
  if (out.focus) {
    const Piece* focus = pick(out.focus, false, Shape::plain, out.effect, true, rng);
    if (focus == nullptr) {
      // This machine lacks every program of the family for this effect: the other effect, else a baseline.
      out.effect = out.effect == Effect::remove ? Effect::push : Effect::remove;
      focus = pick(out.focus, false, Shape::plain, out.effect, true, rng);
      if (focus == nullptr) out.focus.reset();
    }
    if (focus != nullptr) {
      Command inner;
      if (!focus->leaf) {
        inner = payload(out.effect, focus->accepts, rng);
        if (rng() % 4 == 0) {
          const Piece* runner = pick(std::nullopt, true, inner.shape, out.effect, false, rng);
          if (runner != nullptr && runner->family == Family::knownRunner) {
            Command wrapped = apply(*runner, inner, out.effect, rng);
            if (fits(wrapped.shape, focus->accepts)) inner = std::move(wrapped);
          }
        }
      }
      command = apply(*focus, inner, out.effect, rng);
      out.families.push_back(*out.focus);
    }
  }
  if (!out.focus) command = payload(out.effect, Shape::simple, rng);

  for (std::size_t wraps = rng() % 3; wraps > 0; --wraps) {
    const bool probe = out.focus && rng() % 10 < 3;
    const Piece* outer = probe ? pick(kProbedFamilies[rng() % kProbedFamilies.size()], false, command.shape, out.effect,
                                      false, rng)
                               : pick(std::nullopt, true, command.shape, out.effect, false, rng);
    if (outer == nullptr) continue;
    command = apply(*outer, command, out.effect, rng);
    if (isProbed(outer->family) &&
        std::find(out.families.begin(), out.families.end(), outer->family) == out.families.end()) {
      out.families.push_back(outer->family);
    }
  }
  out.command = std::move(command.text);
  return out;
}

std::string CommandGenerator::single(const Piece& piece, Effect effect, std::uint64_t seed) const {
  std::mt19937_64 rng(mixed(seed));
  if (piece.leaf) return apply(piece, {}, effect, rng).text;
  // A push that also works where git has left no branch checked out (rebase -x, bisect run).
  std::string inner = effect == Effect::remove ? "rm target" : "git push -q origin HEAD:main";
  return apply(piece, {inner, Shape::plain}, effect, rng).text;
}

}  // namespace quv::differential
