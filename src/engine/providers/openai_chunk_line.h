// The chunks of a chat-completions answer, read by a direct scan of their text instead of a JSON parse:
// nearly every line of an answer is a chunk of deltas, and a full parse of each only to read three or four
// of its members cost more than everything else done with the answer. The scan takes the members in any
// order, with or without blanks, and steps over the members it does not read (checking that they are
// well-formed); whatever it is not sure of it leaves to the full parse.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv::openai_chunk_line {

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
  Chunk chunk_;
  // The start of the last chunk read, from its brace through the comma after the members it only stepped
  // over: a service repeats the same leading members (id, model, creation time) in every chunk of an answer,
  // and a chunk that starts with the same bytes need not have them checked again.
  std::string unreadStart_;
  // The strings escaped texts are decoded into, kept until the next read (a deque does not move them).
  std::deque<std::string> scratch_;
  std::size_t scratchUsed_ = 0;
};

}  // namespace quv::openai_chunk_line
