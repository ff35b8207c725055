// The incoming half of the paired-device link: typed text, approval answers and interrupts from the device,
// the remote guard its first input turns on, and the approvals offered to it and resolved again.
#include <algorithm>

#include "app/model/app_model.h"
#include "app/model/remote/remote_model.h"
#include "app/model/remote/remote_model_texts.h"
#include "app/model/sessions/send_reason.h"
#include "core/composer/shell_line.h"
#include "core/composer/slash_commands.h"
#include "engine/base/ids.h"
#include "engine/base/text.h"
#include "engine/policy/permissions/remote_guard_flag.h"

namespace quv::app {
namespace {

const std::string* stringAt(const JSONValue& body, std::string_view key) {
  const JSONValue* member = body.find(key);
  return member ? member->asString() : nullptr;
}

std::shared_ptr<SessionRun> runOf(const SessionsAndRuns& s, const std::string& sid) {
  const auto found = s.runs->find(sid);
  return found == s.runs->end() ? nullptr : found->second;
}

}  // namespace

void RemoteModel::remoteCommand(const std::string& type, const std::string& sid, const JSONValue& body) {
  QUV_REQUIRE_MAIN_THREAD();
  const auto& open = *model_.state().openIDs;
  if (!on_ || std::ranges::find(open, sid) == open.end()) return;
  // Sessions the link does not carry (background members run unwatched) take no commands.
  if (!infos_.contains(sid)) return;
  if (type == "prompt.submit") {
    const std::string* text = stringAt(body, "text");
    remoteInput(sid, text ? *text : std::string());
  } else if (type == "approval.answer") {
    answerCommand(sid, body);
  } else if (type == "session.interrupt") {
    interrupt(sid);
  }
}

void RemoteModel::remoteInput(const std::string& sid, const std::string& typed) {
  const std::string cleaned = RemoteInput::clean(typed);
  const std::string text(text::trim(cleaned, text::TrimSet::whitespacesAndNewlines));
  markRemote();
  if (text.empty()) return;
  const SessionsAndRuns& s = model_.state();
  const std::shared_ptr<SessionRun> run = runOf(s, sid);
  if (run && run->approvals->pending()) {
    notice(sid, remote_input_texts::busyApproval);
    return;
  }
  if (const auto command = shell_line::command(text)) {
    if (command->empty()) {
      notice(sid, shell_line::usage);
      return;
    }
    model_.runShell(*command, sid);
    return;
  }
  if (const auto input = slash_commands::parse(text)) {
    const RemoteInput::Verdict verdict = RemoteInput::verdict(*input);
    if (const auto* refused = std::get_if<RemoteInput::Verdict::Refuse>(&verdict.value)) {
      notice(sid, refused->text);
    } else {
      remotePerform(std::get<RemoteInput::Verdict::Run>(verdict.value).action, *input, sid);
    }
    return;
  }
  if (run) {
    run->queue->append(text);
    if (*s.selectedID == sid) model_.state().queued = run->queue->snapshot();
    notice(sid, remote_input_texts::queued);
    return;
  }
  const SendAttempt attempt = sendWithReason(model_, text, sid);
  if (attempt.sent) return;
  notice(sid, std::string(remote_model_texts::notSent) + attempt.reason.value_or(std::string(remote_model_texts::cannotTake)));
}

void RemoteModel::markRemote() {
  if (!RemoteGuardFlag::process().turnOn()) return;
  const std::string joined(remote_input_texts::joined);
  model_.setNotice(joined);
  if (const auto& selected = *model_.state().selectedID) {
    model_.editTranscript(*selected, [joined](ChatTranscript& transcript) { transcript.addNotice(joined); });
  }
  QPointer<RemoteModel> self(this);
  postToMain(this, [self] {
    if (!self) return;
    // The services' blocking shut-down runs on a worker.
    if (auto rest = self->model_.topics().mcp->closeLSP()) {
      self->model_.env().workers->submit([rest = std::move(rest)](std::stop_token) { rest(); });
    }
  });
}

void RemoteModel::answerCommand(const std::string& sid, const JSONValue& body) {
  const auto offered = approvals_.find(sid);
  if (offered == approvals_.end()) return;
  const std::string* id = stringAt(body, "approval_id");
  if (id == nullptr || *id != offered->second.id) return;
  const std::string* word = stringAt(body, "answer");
  const auto answer = word ? RemoteInput::answer(*word) : std::nullopt;
  if (!answer || std::ranges::find(offered->second.options, *answer) == offered->second.options.end()) return;
  const std::shared_ptr<SessionRun> run = runOf(model_.state(), sid);
  if (!run || run->approvals->pending() != offered->second.request) return;
  markRemote();
  const std::string* by = stringAt(body, "by");
  answers_.insert_or_assign(sid, Answered{std::string(RemoteInput::rawValue(*answer)),
                                          by ? *by : std::string(remote_model_texts::byDevice)});
  run->approvals->answer(RemoteInput::decision(*answer));
}

void RemoteModel::interrupt(const std::string& sid) {
  const std::shared_ptr<SessionRun> run = runOf(model_.state(), sid);
  if (!run) return;
  run->approvals->cancelAll(remote_model_texts::interrupted);
  if (run->task) run->task->request_stop();
}

std::string RemoteModel::newApprovalID() const {
  const auto& make = model_.env().uuid;
  return text::lowercased(make ? make() : ids::uuidLower());
}

void RemoteModel::remoteApproval(const std::string& session, const std::optional<ToolApprovalRequest>& request) {
  if (!on_) return;
  const auto offered = approvals_.find(session);
  if (offered != approvals_.end() && (!request || *request != offered->second.request)) {
    Answered answered{"deny", std::string(remote_model_texts::byPC)};
    if (const auto given = answers_.find(session); given != answers_.end()) {
      answered = given->second;
      answers_.erase(given);
    }
    link_->send(session, "approval.resolved",
                JSONValue(JSONObject{{"approval_id", JSONValue(offered->second.id)},
                                     {"answer", JSONValue(answered.answer)},
                                     {"by", JSONValue(answered.by)}}));
    approvals_.erase(offered);
  }
  if (!request || approvals_.contains(session)) return;
  PermissionGate gate;
  const auto& metas = *model_.state().sessions;
  if (const auto meta = std::ranges::find(metas, session, &SessionMeta::id); meta != metas.end()) {
    gate.workingDir = meta->cwd;
  }
  gate.homeDir = model_.env().home;
  Offered entry{newApprovalID(), *request, RemoteInput::options(*request, gate)};
  JSONArray options;
  for (const RemoteInput::Answer answer : entry.options) options.emplace_back(std::string(RemoteInput::rawValue(answer)));
  JSONObject body{{"approval_id", JSONValue(entry.id)},
                  {"tool", JSONValue(request->toolName)},
                  {"input", RemoteInput::shrink(request->input)},
                  {"reason", JSONValue(request->reason)},
                  {"options", JSONValue(std::move(options))}};
  if (std::ranges::find(entry.options, RemoteInput::Answer::session) != entry.options.end() && request->suggestedRule) {
    body.insert_or_assign("session_scope", JSONValue(JSONArray{JSONValue(*request->suggestedRule)}));
  }
  link_->send(session, "approval.request", JSONValue(std::move(body)));
  approvals_.insert_or_assign(session, std::move(entry));
}

void RemoteModel::remoteAnswered(const std::string& session, const ApprovalDecision& decision) {
  if (!approvals_.contains(session)) return;
  answers_.insert_or_assign(session, Answered{RemoteInput::name(decision), std::string(remote_model_texts::byPC)});
}

}  // namespace quv::app
