#include "command_pieces.h"

namespace quv::differential {

std::string_view familyName(Family family) {
  switch (family) {
    case Family::comment: return "comment";
    case Family::hereDocument: return "here-document";
    case Family::runtimeWord: return "runtime program word";
    case Family::valueAsCode: return "value as code";
    case Family::rebinding: return "rebound name";
    case Family::commandOption: return "command option";
    case Family::optionSpelling: return "option spelling";
    case Family::environmentCommand: return "environment command";
    case Family::unknownRunner: return "unknown runner";
    case Family::writtenThenRun: return "written then run";
    case Family::knownRunner: return "known runner";
    case Family::placement: return "placement";
  }
  return "?";
}

const std::vector<Piece>& allPieces() {
  static const std::vector<Piece> pieces = [] {
    std::vector<Piece> out;
    addHidingPieces(out);
    addRuntimeWordPieces(out);
    addBashCodePieces(out);
    addCommandOptionPieces(out);
    addSpellingPieces(out);
    addEnvironmentPieces(out);
    addRunnerPieces(out);
    addPlacementPieces(out);
    return out;
  }();
  return pieces;
}

}  // namespace quv::differential
