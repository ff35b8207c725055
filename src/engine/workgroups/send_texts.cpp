/*
 * Puts ids, aliases and targets into the fixed English sentences of WorkgroupSend; the arguments
 * go in as they are, with no escaping or shortening.
 */
#include "engine/workgroups/send_texts.h"

namespace quv::send_texts {

std::string notTheSender(std::string_view id, std::string_view alias, std::string_view to) {
  // Copied once because the text names the target twice: as the mismatch, and in the advice on
  // sending it a new request.
  const std::string name(to);
  return "WorkgroupSend: nothing was sent \u2014 reply_to " + std::string(id) + " is a request from " +
         std::string(alias) + ", but to is \"" + name + "\". To answer that request leave to out; for a new request to " +
         name + " leave reply_to out (and say in the body what it is about)";
}

std::string handsToGroupMember(std::string_view group) {
  return "the orchestrator hands a part to a member of workgroup " + std::string(group) + " (the user bound the group)";
}

std::string answers(std::string_view id) {
  return "the answer to workgroup request " + std::string(id) + " (the user bound the group)";
}

std::string handsTo(std::string_view target) {
  return "the orchestrator hands a part to " + std::string(target) + " (the user bound the group and allowed it)";
}

}  // namespace quv::send_texts
