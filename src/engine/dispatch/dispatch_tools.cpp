/*
 * Turns typed requests into dispatch tool calls and reads their answers back. Each operation ends
 * in answer(), which tells a failed call from an error answer; call() adds the record reading,
 * while workgroups() and changed() read their text through Workgroup instead. Both send overloads
 * meet in sent(), and creating a group and adding to it meet in changed(). The operations share
 * only the connection, so they need no order among themselves once there is a client.
 */
#include "engine/dispatch/dispatch_tools.h"

#include "engine/base/text.h"

namespace quv {

namespace {

// Only the two members that identify a session are written; agent, workspace, mode and the rest
// are dropped. Order and duplicates are kept, and an empty list gives an empty array.
JSONArray memberList(const std::vector<DispatchActiveSession>& sessions) {
  JSONArray members;
  members.reserve(sessions.size());
  for (const DispatchActiveSession& s : sessions) {
    members.push_back(JSONObject{{"client_kind", s.clientKind}, {"session_id", s.sessionID}});
  }
  return members;
}

}  // namespace

// The order of the tests matters: a ready connection is used even while another server is still
// connecting, so `connecting` is reported only when there is nothing to use yet.
DispatchResult<DispatchTools> DispatchTools::find(const MCPManager& manager) {
  if (auto connection = manager.dispatchConnection()) return DispatchTools(std::move(connection));
  if (manager.isConnecting(true)) return std::unexpected(DispatchError::connecting());
  return std::unexpected(DispatchError::noServer());
}

// The outer function binds a manager, the inner one runs per listing. The manager is held weakly,
// so the source does not keep it alive, and the client is looked up anew each time, so a server
// that connects later is found without rebuilding the source.
MCPManager::WorkgroupsSource DispatchTools::workgroupsSource() {
  return [](std::weak_ptr<const MCPManager> manager) -> MCPTool::Workgroups {
    return [manager = std::move(manager)](const MCPCallScope& scope)
               -> std::expected<std::vector<Workgroup>, MCPFailure> {
      // The lock keeps the manager alive until the listing returns; a manager that is already gone
      // is reported as having no server.
      auto owner = manager.lock();
      if (!owner) return std::unexpected(DispatchFailure(DispatchError::noServer()).asMCP());
      auto tools = find(*owner);
      if (!tools) return std::unexpected(tools.error().asMCP());
      auto groups = tools->workgroups(scope);
      if (!groups) return std::unexpected(groups.error().asMCP());
      return std::move(*groups);
    };
  };
}

DispatchResult<std::string> DispatchTools::answer(MCPConnection& connection, std::string_view tool,
                                                  const JSONObject& arguments, const MCPCallScope& scope) {
  auto result = connection.callTool(std::string(tool), JSONValue(arguments), scope);
  // A failure of the call is wrapped with its own error, while an error answer, which did arrive,
  // is reduced to its readable text below. Callers can so tell the two apart.
  if (!result) return std::unexpected(DispatchFailure(std::move(result.error())));
  if (result->isError) return std::unexpected(DispatchError::server(errorText(result->text)));
  return std::move(result->text);
}

DispatchResult<DispatchInbox> DispatchTools::inbox(std::int64_t limit, const MCPCallScope& scope) const {
  return call<DispatchInbox>(*connection_, inboxTool, {{"limit", limit}}, scope);
}

DispatchResult<DispatchMessage> DispatchTools::read(const std::string& id, const MCPCallScope& scope) const {
  auto message = call<DispatchMessage>(*connection_, readTool, {{"id", id}}, scope);
  // Absent members take their defaults, so an answer of "{}" reads as a message with an empty id;
  // without this test it would pass for a real one.
  if (message && message->id.empty()) return std::unexpected(DispatchError::unexpected(std::string(readTool)));
  return message;
}

DispatchResult<std::vector<DispatchActiveSession>> DispatchTools::sessions(const MCPCallScope& scope) const {
  auto list = call<DispatchSessionList>(*connection_, sessionsTool, {}, scope);
  if (!list) return std::unexpected(std::move(list.error()));
  // An answer whose "sessions" is absent or null counts as no sessions, not as an error.
  return std::move(list->sessions).value_or(std::vector<DispatchActiveSession>());
}

DispatchResult<DispatchTools::Sent> DispatchTools::sent(const JSONObject& arguments, const MCPCallScope& scope) const {
  auto answer = call<DispatchSendAnswer>(*connection_, sendTool, arguments, scope);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // The recipients are counted, not looked into: an array of three gives 3. A missing array gives
  // 0, the same as an empty one.
  return Sent{
      .recipients = answer->recipients ? static_cast<std::int64_t>(answer->recipients->size()) : 0,
      .e2e = std::move(answer->e2e).value_or(std::string()),
      .e2eWarning = std::move(answer->warning).value_or(std::string()),
  };
}

DispatchResult<DispatchTools::Sent> DispatchTools::send(const DispatchActiveSession& to, const std::string& title,
                                                        const std::string& body, const MCPCallScope& scope) const {
  // The address carries the session's kind and id only, and no "extensions" are added, so this
  // request has no execution mark.
  return sent({{"kind", "request"},
               {"to", JSONObject{{"kind", "session"}, {"client_kind", to.clientKind}, {"session_id", to.sessionID}}},
               {"title", title},
               {"body", body}},
              scope);
}

DispatchResult<DispatchTools::Sent> DispatchTools::send(const Workgroup& group,
                                                        const std::optional<WorkgroupMember>& member,
                                                        const std::string& title, const std::string& body,
                                                        const MCPCallScope& scope) const {
  // A member is addressed by its alias within the group, not by its session id. The extensions
  // below name the group in both cases.
  JSONObject to = member ? JSONObject{{"kind", "workgroup_member"}, {"workgroup_id", group.id}, {"alias", member->alias}}
                         : JSONObject{{"kind", "workgroup"}, {"workgroup_id", group.id}};
  return sent({{"kind", "request"},
               {"to", std::move(to)},
               {"title", title},
               {"body", body},
               {"extensions", Workgroup::extensions(group.id, 0)}},
              scope);
}

DispatchResult<std::string> DispatchTools::sendMessage(const JSONObject& arguments, const MCPCallScope& scope) const {
  // This bypasses sent(), so the answer is neither parsed nor counted; errors are still sorted by
  // answer().
  return answer(*connection_, sendTool, arguments, scope);
}

DispatchResult<std::vector<Workgroup>> DispatchTools::workgroups(const MCPCallScope& scope) const {
  auto text = answer(*connection_, workgroupsTool, {}, scope);
  if (!text) return std::unexpected(std::move(text.error()));
  auto groups = Workgroup::parse(*text);
  if (!groups) return std::unexpected(DispatchError::unexpected(std::string(workgroupsTool)));
  return std::move(*groups);
}

DispatchResult<Workgroup> DispatchTools::changed(std::string_view tool, const JSONObject& arguments,
                                                 const MCPCallScope& scope) const {
  auto text = answer(*connection_, tool, arguments, scope);
  if (!text) return std::unexpected(std::move(text.error()));
  auto value = JSONValue::parse(*text);
  // Text that is no JSON and JSON that is no workgroup end in the same error. It comes after an
  // answer without an error mark, so it does not show that the group was left unchanged.
  std::optional<Workgroup> group = value ? Workgroup::fromJSON(*value) : std::nullopt;
  if (!group) return std::unexpected(DispatchError::unexpected(std::string(tool)));
  return std::move(*group);
}

DispatchResult<Workgroup> DispatchTools::createWorkgroup(const std::vector<DispatchActiveSession>& members,
                                                         const MCPCallScope& scope) const {
  return changed(createTool, {{"members", memberList(members)}}, scope);
}

DispatchResult<Workgroup> DispatchTools::addToWorkgroup(const std::string& id,
                                                        const std::vector<DispatchActiveSession>& members,
                                                        const MCPCallScope& scope) const {
  return changed(addTool, {{"workgroup_id", id}, {"members", memberList(members)}}, scope);
}

DispatchResult<void> DispatchTools::removeFromWorkgroup(const std::string& id, const std::string& alias,
                                                        const MCPCallScope& scope) const {
  auto text = answer(*connection_, removeTool, {{"workgroup_id", id}, {"alias", alias}}, scope);
  // The text of a good answer is dropped unread: whatever is not an error counts as done.
  // leaveWorkgroup() does the same.
  if (!text) return std::unexpected(std::move(text.error()));
  return {};
}

DispatchResult<void> DispatchTools::leaveWorkgroup(const std::string& id, const MCPCallScope& scope) const {
  auto text = answer(*connection_, leaveTool, {{"workgroup_id", id}}, scope);
  if (!text) return std::unexpected(std::move(text.error()));
  return {};
}

std::string DispatchTools::errorText(std::string_view text) {
  auto value = JSONValue::parse(text);
  const JSONValue* error = value ? value->find("error") : nullptr;
  const std::string* code = error ? error->asString() : nullptr;
  // An "error" that is no string, as in {"error": 5}, leaves `code` null, and the whole text is
  // reported as it came. `code` and `said` point into `value`, so the result is built while it is
  // still alive.
  if (!code || !value->isObject()) return std::string(text);
  const JSONValue* message = value->find("message");
  const std::string* said = message ? message->asString() : nullptr;
  if (said && !said->empty()) return *said + " (" + *code + ")";
  return *code;
}

std::expected<std::optional<std::pair<std::string, std::string>>, DispatchError> DispatchTools::split(
    std::string_view typed) {
  using Split = std::optional<std::pair<std::string, std::string>>;
  // Trimming the whole text first means that leading blank lines never yield an empty title:
  // "\n\nBuild\n\n fix it " gives "Build" and "fix it".
  const std::string_view whole = text::trim(typed, text::TrimSet::whitespacesAndNewlines);
  if (whole.empty()) return Split();
  const std::size_t cut = whole.find('\n');
  const std::string_view first = whole.substr(0, cut);
  const std::string_view title = text::trim(first, text::TrimSet::spaceSeparators);
  if (title.empty()) return Split();
  std::string_view body;
  if (cut != std::string_view::npos) body = text::trim(whole.substr(cut + 1), text::TrimSet::whitespacesAndNewlines);
  // As the whole text was trimmed, something always follows a line break, so the body is empty
  // only for a one-line message: "Build" gives "Build" twice.
  if (body.empty()) body = title;
  // The limits are inclusive and use different units. A title of 200 Hangul syllables passes
  // although it takes 600 bytes, while a body of 5462 such syllables takes 16386 bytes and is
  // refused.
  if (text::scalarCount(title) > titleMax || body.size() > bodyMax) return std::unexpected(DispatchError::tooLong());
  return Split(std::pair{std::string(title), std::string(body)});
}

}  // namespace quv
