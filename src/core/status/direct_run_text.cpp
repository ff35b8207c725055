/*
 * Joins fixed text fragments with a sender, an id or a count into transcript notices, and builds
 * the prompt that hands a direct request to the model. Each notice goes through line() as a whole,
 * so a line break or control character in a sender or id cannot break the row. The prompt is built
 * from values that are quoted, untagged or both, because the model tells the request from its
 * instructions by the block's closing tag.
 */
#include "core/status/direct_run_text.h"

#include "core/status/dispatch_prompts.h"
#include "core/status/dispatch_text.h"
#include "core/status/dispatch_texts.h"

namespace quv::direct_run_text {
namespace {

namespace texts = dispatch_texts;
namespace prompts = dispatch_prompts;
using dispatch_text::attribute;
using dispatch_text::line;
using dispatch_text::untag;

std::string str(std::string_view text) { return std::string(text); }

}  // namespace

std::string off() { return line(texts::directOff); }

std::string running(std::string_view from, std::int64_t run) {
  return line(str(texts::directPrefix) + str(from) + str(texts::directRunning) + std::to_string(run) +
              str(texts::directRunningEnd));
}

std::string unsignedRequest(std::string_view id) {
  return line(str(texts::directUnsigned) + str(id) + str(texts::directUnsignedEnd));
}

// The number comes from the header's limit constant, so it must be kept equal to what the limiter
// enforces.
std::string limited(std::string_view from) {
  return line(str(texts::directPrefix) + str(from) + str(texts::directLimited) + std::to_string(limit) +
              str(texts::directLimitedEnd));
}

std::string notVerified(std::string_view id) {
  return line(str(texts::directNotVerified) + str(id) + str(texts::directNotVerifiedEnd));
}

std::string notRun(std::string_view id) {
  return line(str(texts::directNotRun) + str(id) + str(texts::directNotRunEnd));
}

std::string prompt(const DispatchMessage& message) {
  // Made one line and untagged here because the intro sentence uses it without quotes; the from
  // attribute quotes the same text again.
  const std::string sender = untag(line(message.from.agent.empty() ? message.from.sessionID : message.from.agent));
  // Written by hand to keep this key order; each value quoted, and untagged like every value of the block.
  const std::string replyAddress = str(prompts::directAddressStart) + attribute(message.from.clientKind) +
                                   str(prompts::directAddressSession) + attribute(message.from.sessionID) + "}";
  // blockEnd closes the block before the reply instruction, so that instruction stands outside the
  // sender's data.
  return str(prompts::blockOpen) + attribute(message.id) + str(prompts::kindAttribute) + attribute(message.kind) +
         str(prompts::fromAttribute) + attribute(sender) + str(prompts::blockOpenEnd) + str(prompts::directIntro) +
         sender + str(prompts::directIntroEnd) + dispatch_text::blockEnd(message) + str(prompts::directReply) +
         attribute(message.id) + str(prompts::directReplyTo) + replyAddress + str(prompts::directReplyEnd);
}

}  // namespace quv::direct_run_text
