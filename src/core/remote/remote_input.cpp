/*
 * Decides what a device's input may do in the app. A slash line is turned into an action, the
 * judge overloads sort that action into a Judgement, and verdict returns either the action to run
 * or a refusal built from the command word and a suffix. For approvals, options lists the answers
 * to offer, answer parses the word sent back, decision turns it into an ApprovalDecision, and name
 * gives the word for a decision already made. Text cleaning and input shrinking stand apart from
 * both paths, and no state is kept between calls.
 */
#include "core/remote/remote_input.h"

#include <unicode/uchar.h>

#include <utility>

#include "engine/base/text.h"

// Every action is judged below: a case added to the composer's table must be judged before this builds.
#pragma GCC diagnostic error "-Wswitch"

namespace quv {
namespace {

// Joins several lambdas into one visitor for std::visit. The visitors below have no catch-all
// lambda, so a new variant alternative that none of them accepts stops the build, as a missing
// enum case does.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The ranges leave out U+200D, the zero width joiner just before the first mark, so joined emoji
// stay whole.
bool isDirectionControl(char32_t c) {
  return c == U'\u200E' || c == U'\u200F' || (c >= U'\u202A' && c <= U'\u202E') || (c >= U'\u2066' && c <= U'\u2069');
}

bool removed(char32_t c) {
  // Tab and line feed are control characters to ICU too, so they must be let through before the
  // category test. Carriage return is not spared: "a\r\nb" becomes "a\nb".
  if (c == U'\t' || c == U'\n') return false;
  if (u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR) return true;
  return isDirectionControl(c);
}

// Only `run` lets an action through; each other value picks the text that ends a refusal.
enum class Judgement { run, notFromDevice, opensWindowWithArgument, opensWindow, startsBackground, startsRuns,
                       startNotFromDevice };

std::string_view suffix(Judgement judgement) {
  namespace t = remote_input_texts;
  switch (judgement) {
    case Judgement::run: return {};
    case Judgement::notFromDevice: return t::notFromDevice;
    case Judgement::opensWindowWithArgument: return t::opensWindowWithArgument;
    case Judgement::opensWindow: return t::opensWindow;
    case Judgement::startsBackground: return t::startsBackground;
    case Judgement::startsRuns: return t::startsRuns;
    case Judgement::startNotFromDevice: return t::startNotFromDevice;
  }
  return {};
}

Judgement judge(WorkgroupAction::Plain plain) {
  using P = WorkgroupAction::Plain;
  switch (plain) {
    case P::stop: return Judgement::run;
    case P::start: return Judgement::startNotFromDevice;
    case P::tick: return Judgement::startsRuns;
  }
  // Reached only by a value outside the enum, which is refused. Using a `default` label instead
  // would silence the -Wswitch error for new cases.
  return Judgement::notFromDevice;
}

Judgement judge(const WorkgroupAction& action) {
  using W = WorkgroupAction;
  return std::visit(Overloaded{
                        [](const W::Window&) { return Judgement::opensWindow; },
                        [](const W::Send&) { return Judgement::opensWindow; },
                        [](const W::Back&) { return Judgement::startsBackground; },
                        [](const W::Loop&) { return Judgement::startsRuns; },
                        [](W::Plain plain) { return judge(plain); },
                    },
                    action.value);
}

// Sorts the actions that carry no data. A new case belongs under `run` only if it may take effect
// without anyone at the PC.
Judgement judge(SlashAction::Plain plain) {
  using P = SlashAction::Plain;
  switch (plain) {
    case P::help:
    case P::clear:
    case P::recap:
    case P::goalPause:
    case P::goalResume:
    case P::goalClear:
    case P::showModel:
    case P::resumeHint: return Judgement::run;
    case P::update:
    case P::restart:
    case P::login:
    case P::logout:
    case P::quit: return Judgement::notFromDevice;
    case P::context:
    case P::status:
    case P::goalWindow:
    case P::inbox:
    case P::dispatchSessions: return Judgement::opensWindowWithArgument;
  }
  return Judgement::notFromDevice;
}

// Judges the parsed action, not the typed word, so one command can go either way: Remote is
// refused only when `pair` is set, and a Workgroup depends on the action inside it.
Judgement judge(const SlashAction& action) {
  using A = SlashAction;
  return std::visit(Overloaded{
                        [](const A::Unknown&) { return Judgement::run; },
                        [](const A::Compact&) { return Judgement::run; },
                        [](const A::GoalSet&) { return Judgement::run; },
                        [](const A::DispatchName&) { return Judgement::run; },
                        [](const A::SetModel&) { return Judgement::run; },
                        [](const A::Persona&) { return Judgement::run; },
                        [](const A::Resume&) { return Judgement::run; },
                        [](const A::Notice&) { return Judgement::run; },
                        [](const A::Remote& remote) { return remote.pair ? Judgement::notFromDevice : Judgement::run; },
                        [](const A::Settings&) { return Judgement::opensWindowWithArgument; },
                        [](const A::Workflow&) { return Judgement::notFromDevice; },
                        [](const A::Loop&) { return Judgement::startsRuns; },
                        [](const A::Workgroup& workgroup) { return judge(workgroup.action); },
                        [](A::Plain plain) { return judge(plain); },
                    },
                    action.value);
}

// The command word as typed after "/".
std::string_view commandWord(const SlashInput& input) {
  if (const auto* command = std::get_if<SlashInput::Command>(&input.value)) {
    return slash_command::rawValue(command->command);
  }
  // An input holding neither alternative makes std::get throw. A leading slash is dropped because
  // verdict puts its own in front, so "/foo" does not come back as "//foo".
  std::string_view text = std::get<SlashInput::Unknown>(input.value).text;
  if (text.starts_with('/')) text.remove_prefix(1);
  return text;
}

// Measures the serialized text, so escapes, quotes and keys count towards the limit; each call
// writes out the whole value.
std::size_t jsonBytes(const JSONValue& value) { return value.jsonString().size(); }

}  // namespace

std::string_view RemoteInput::rawValue(Answer answer) {
  switch (answer) {
    case Answer::deny: return "deny";
    case Answer::once: return "once";
    case Answer::session: return "session";
  }
  return {};
}

std::optional<RemoteInput::Answer> RemoteInput::answer(std::string_view text) {
  // Goes through rawValue so that both directions share one spelling; an answer left out of
  // allAnswers would never be recognised.
  for (Answer a : allAnswers) {
    if (rawValue(a) == text) return a;
  }
  return std::nullopt;
}

std::string RemoteInput::clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Advances by the length of the scalar read, which must be at least 1 for the loop to end. The
  // result can outgrow the input, as one ill-formed byte may become the three bytes of U+FFFD.
  for (std::size_t offset = 0; offset < text.size();) {
    const auto [scalar, length] = text::scalarAt(text, offset);
    if (!removed(scalar)) text::appendScalar(out, scalar);
    offset += length;
  }
  return out;
}

RemoteInput::Verdict RemoteInput::verdict(const SlashInput& input) {
  SlashAction action = slash_commands::action(input);
  // Judged before the action is moved into the verdict, since the move may leave it empty.
  const Judgement judgement = judge(action);
  if (judgement == Judgement::run) return {Verdict::Run{std::move(action)}};
  std::string text = "/";
  text += commandWord(input);
  text += suffix(judgement);
  return {Verdict::Refuse{std::move(text)}};
}

std::vector<RemoteInput::Answer> RemoteInput::options(const ToolApprovalRequest& request) {
  if (request.suggestedRule) return {Answer::deny, Answer::once, Answer::session};
  return {Answer::deny, Answer::once};
}

std::vector<RemoteInput::Answer> RemoteInput::options(const ToolApprovalRequest& request, const PermissionGate& gate) {
  // Comes before the suggested rule is looked at, so a Bash request that has one still offers only
  // deny. The overload without a gate makes no such check.
  if (request.toolName == "Bash" || gate.protectedWrite(request.toolName, request.input)) return {Answer::deny};
  return options(request);
}

ApprovalDecision RemoteInput::decision(Answer answer) {
  switch (answer) {
    case Answer::once: return ApprovalDecision::allowOnce();
    // Passes no rule of its own, whatever the request suggested. The answer is not compared with
    // options() here; that is up to the caller.
    case Answer::session: return ApprovalDecision::allowForSession(std::nullopt);
    // Deny shares the final return with values outside the enum, so an unexpected value denies
    // rather than allows.
    case Answer::deny: break;
  }
  return ApprovalDecision::deny(std::string(remote_input_texts::deniedReason));
}

std::string RemoteInput::name(const ApprovalDecision& decision) {
  using D = ApprovalDecision;
  return std::visit(Overloaded{
                        [](const D::AllowOnce&) { return std::string("once"); },
                        [](const D::AllowForSession&) { return std::string("session"); },
                        [](const D::AllowAlways& always) { return std::string(ruleScopeText(always.scope)); },
                        [](const D::Deny&) { return std::string("deny"); },
                    },
                    decision.value);
}

JSONValue RemoteInput::shrink(const JSONValue& input) {
  const JSONObject* object = input.asObject();
  // Anything but an object is returned whole, whatever its size.
  if (!object || jsonBytes(input) <= maxInputBytes) return input;
  JSONObject cut;
  for (const auto& [key, value] : *object) {
    const std::string* string = value.asString();
    // Only top-level strings are shortened; a long string inside a nested object or array is
    // copied as it is.
    if (string && string->size() > maxStringBytes) {
      // The test above counts bytes but the cut counts graphemes, so no character is split and the
      // kept part can still exceed 4,096 bytes.
      std::string kept(text::graphemePrefix(*string, keptCharacters));
      kept += remote_input_texts::cutMarker;
      cut.emplace(key, std::move(kept));
    } else {
      cut.emplace(key, value);
    }
  }
  JSONValue shrunk(std::move(cut));
  // Measured again because cutting may not be enough: twenty strings of 5,000 ASCII letters keep
  // 4,096 each, 81,920 bytes in all, which is over 65,536 and gives the marker object instead.
  if (jsonBytes(shrunk) <= maxInputBytes) return shrunk;
  return JSONValue(JSONObject{{"cut", true}});
}

}  // namespace quv
