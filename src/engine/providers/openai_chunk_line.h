// The chunks of a chat-completions answer, read by a direct scan of their text instead of a JSON parse:
// nearly every line of an answer is a chunk of deltas, and a full parse of each only to read three or four
// of its members cost more than everything else done with the answer. The scan takes the members in any
// order, with or without blanks, and steps over the members it does not read (checking that they are
// well-formed); whatever it is not sure of it leaves to the full parse. Most chunks are the one before with
// other texts, and are read by comparing the bytes they share with it and reading only the texts.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv::openai_chunk_line {

struct Span;
struct SkippedTexts;

// One tool-call fragment of a chunk; its texts point into the line or into the reader's scratch.
struct ToolFragment {
  std::optional<std::int64_t> index;
  std::optional<std::string_view> id;
  bool hasFunction = false;
  std::optional<std::string_view> name;
  std::optional<std::string_view> arguments;
};

// One non-empty reasoning or answer piece.
struct Delta {
  bool thinking = false;
  std::string_view text;
};

struct Chunk {
  std::vector<Delta> deltas;  // choice by choice, each choice's reasoning before its content
  std::vector<ToolFragment> fragments;  // in order
  std::optional<std::string_view> finishReason;  // the last choice's that has one
};

class Reader {
 public:
  // The chunk of a payload that is one JSON object whose "usage" and "error" are missing or null, and whose
  // "choices", deltas and tool calls hold the members the stream parser reads with the types it reads them
  // as, each once; its strings are well-formed UTF-8 whose escapes are the one-letter ones, its keys plain
  // ASCII, its numbers without exponent, and "index" a plain whole number. Nothing for every other payload,
  // which is left to the full parse: a payload read here gives what that parse would. The chunk stays valid
  // until the next read. `wellFormed`: the payload is known to be well-formed UTF-8, and its strings are not
  // checked again.
  const Chunk* read(std::string_view payload, bool wellFormed = false);

 private:
  // A chunk of one delta (or of one tool call's fragment of arguments) as its bytes with holes where the
  // strings' texts were: its delta's (or arguments') and those of the members it stepped over. Most chunks of
  // an answer differ from the one before only in such texts, and a payload of the same bytes around other
  // well-formed texts reads as that chunk with the other delta text (or arguments), whatever was read in between.
  struct Alike {
    enum class Kind : std::uint8_t { answer, thinking, arguments };
    std::string fixed;  // the bytes around the holes
    std::vector<std::size_t> holes;  // where each hole is in `fixed`, in order
    std::size_t text = 0;  // the hole of the delta's text (or the arguments)
    Kind kind = Kind::answer;
    // The rest of a fragment of arguments, as decoded.
    std::optional<std::int64_t> index;
    std::optional<std::string> id, name;
  };
  // The chunk of a payload that is one of `alike_` with other texts, or nothing.
  const Chunk* readAlike(std::string_view payload, bool wellFormed);
  // The text of the hole `alike.text` when the payload is `alike` with other texts.
  std::optional<std::string_view> readAlike(std::string_view payload, const Alike& alike, bool wellFormed);
  // Keeps the chunk just read as one of `alike_`: its one text at `text`, the texts stepped over at `skipped`,
  // and its leading members, which no hole is made in, before `unreadEnd`.
  void noteAlike(std::string_view payload, Span text, const SkippedTexts& skipped, std::size_t unreadEnd);

  Chunk chunk_;
  // The last chunk of answer text, of reasoning and of arguments, by Alike::Kind (an answer often takes turns
  // between them).
  Alike alike_[3];
  // The start of the last chunk read, from its brace through the comma after the members it only stepped
  // over: a service repeats the same leading members (id, model, creation time) in every chunk of an answer,
  // and a chunk that starts with the same bytes need not have them checked again.
  std::string unreadStart_;
  // The strings escaped texts are decoded into, kept until the next read (a deque does not move them).
  std::deque<std::string> scratch_;
  std::size_t scratchUsed_ = 0;
  std::string textScratch_, skippedScratch_;  // the same, for a chunk read as one of `alike_`
};

}  // namespace quv::openai_chunk_line
