/*
 * Builds the chip by appending to two texts in step: the short label and its tooltip. The name
 * falls back from the agent to the workspace, marked as unnamed, and then to the unnamed text
 * alone. The link state and unread count follow it.
 */
#include "core/status/dispatch_status.h"

#include "core/status/dispatch_text.h"
#include "core/status/dispatch_texts.h"

namespace quv {

namespace texts = dispatch_texts;

DispatchStatus::DispatchStatus(const DispatchSession& session, DispatchLink link, std::int64_t unread) {
  text = std::string(texts::chipPrefix);
  if (!session.agent.empty()) {
    text += session.agent;
  } else if (!session.workspace.empty()) {
    text += std::string(texts::noName) + std::string(texts::workspacePrefix) + session.workspace;
  } else {
    text += texts::noName;
  }
  help = std::string(texts::helpPrefix) + dispatch_text::address(session) + ".";
  switch (link) {
    case DispatchLink::connecting:
      text += texts::chipConnecting;
      help += texts::helpConnecting;
      break;
    case DispatchLink::offline:
      text += texts::chipOffline;
      help += texts::helpOffline;
      break;
    case DispatchLink::online:
      // Online is the normal state and adds no words; the case is listed so that the switch covers
      // each link state.
      break;
  }
  if (unread > 0) text += std::string(texts::chipUnreadPrefix) + std::to_string(unread) + std::string(texts::chipUnreadSuffix);
  help += unread > 0 ? texts::helpUnread : texts::helpIdle;
}

}  // namespace quv
