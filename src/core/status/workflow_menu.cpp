/*
 * Holds the /workflow menu table and turns typed commands into messages for the model. Picks in
 * the sheet walk the table: pick() asks rows() what lies under an item and answers with a level to
 * open, text for the composer or a path to run. Typed text goes through prompt(), which splits it
 * with words(), checks the first word against `commands` and appends what instruction() returns.
 * The two sets of words differ: "list" or "bootstrap" can be typed but has no row in the table.
 * The table and the usage text are function-local statics, built on first use and constant from
 * then on.
 */
#include "core/status/workflow_menu.h"

#include <algorithm>
#include <ranges>

#include "engine/base/text.h"
#include "engine/session/session_text.h"

namespace quv::workflow_menu {

// The split cuts at the space character alone, so tabs and line breaks separate words only through
// the collapse before it. The pieces are copied because they point into the local `collapsed`.
std::vector<std::string> words(std::string_view text) {
  const std::string collapsed = sessiontext::collapseWhitespace(text);
  std::vector<std::string> out;
  for (auto piece : std::views::split(std::string_view(collapsed), ' ')) {
    if (!piece.empty()) out.emplace_back(piece.begin(), piece.end());
  }
  return out;
}

namespace {

// Added to the setup actions that change something; "doctor" and "status" go without it.
constexpr std::string_view kPlanFirst = ": plan first, show me the preview and apply only after my yes";

std::string quoted(std::string_view word) { return "\"" + std::string(word) + "\""; }

std::string setupInstruction(std::string_view action) {
  return "the WorkflowSetup tool with action " + quoted(action);
}

// The last return serves "draft" and "publish" but also a missing or unknown sub-word, so an
// unclear request still starts with a plan and a preview.
std::string issueInstruction(std::string_view sub) {
  if (sub == "view") return "the WorkflowIssue tool, mode \"read\"";
  if (sub == "validate") return "the WorkflowIssue tool, mode \"plan\" only (check, write nothing)";
  if (sub == "note") return "the WorkflowIssue tool, mode \"note\", after showing me the comment";
  if (sub == "close") return "the WorkflowIssue tool: mode \"close_plan\" first, then \"close\" only after my yes";
  return "the WorkflowIssue tool: mode \"plan\" first (draft and checks), show me the preview, publish only after "
         "my yes";
}

// A bare "mr" means its status. An unknown sub-word names the tool without a mode; the model still
// sees the typed words in the message.
std::string mrInstruction(std::string_view sub) {
  if (sub.empty() || sub == "status") return "the WorkflowMR tool, mode \"status\"";
  if (sub == "create") return "the WorkflowMR tool: mode \"plan\" first, show me the preview, create only after my yes";
  if (sub == "merge") {
    return "the WorkflowMR tool, mode \"merge\", only after showing me what will be merged and my yes";
  }
  return "the WorkflowMR tool";
}

// The instruction for a known command; nothing for "setup hook", which the app cannot do.
std::optional<std::string> instruction(std::string_view command, std::string_view sub,
                                       const std::vector<std::string>& typed) {
  if (command == "new") {
    return "the WorkflowNew tool: mode \"plan\" first and show me the preview; ask me where the project goes "
           "(personal, a group or a new group), the name, whether to use a new folder and the goal when I did not "
           "say; apply only after my yes";
  }
  if (command == "doctor" || command == "status") return setupInstruction(command);
  if (command == "init" || command == "bootstrap" || command == "upgrade") {
    return setupInstruction(command) + std::string(kPlanFirst);
  }
  if (command == "setup") {
    if (sub == "labels" || sub == "ci" || sub == "protect") return setupInstruction(sub) + std::string(kPlanFirst);
    // Makes prompt() return nothing as well, so no message is sent for it.
    if (sub == "hook") return std::nullopt;
    // Reached by "setup" alone or with an unknown sub-word, hence the question which action is
    // meant.
    return "the WorkflowSetup tool (labels, ci or protect — ask me which): plan first and apply only after my yes";
  }
  if (command == "issue") return issueInstruction(sub);
  // A shorthand: "validate" gives the same instruction as "issue validate".
  if (command == "validate") return issueInstruction("validate");
  if (command == "mr") return mrInstruction(sub);
  if (command == "pipeline") {
    // Looks at all typed words, in their original case, so the flag may stand anywhere after the
    // command.
    const bool wait = std::ranges::find(typed, "--wait") != typed.end();
    return std::string("the WorkflowPipeline tool, mode \"status\"") + (wait ? " (or \"wait\")" : "");
  }
  // The command word itself becomes the mode. A word added to `commands` without a branch above
  // would end up here too.
  return "the WorkflowShow tool, mode " + quoted(command);  // list, show, search
}

}  // namespace

const std::string& usage() {
  static const std::string text = [] {
    std::string out = "workflow: /workflow <명령> [인자] — ";
    std::string_view separator;
    for (std::string_view command : commands) {
      out += separator;
      out += command;
      separator = ", ";
    }
    return out;
  }();
  return text;
}

// "issue draft" gives "draft" and "new" gives "new". The view points into `path`, so it is valid
// only while the item lives unchanged.
std::string_view Item::name() const {
  const std::string_view whole(path);
  std::string_view last;
  for (auto piece : std::views::split(whole, ' ')) {
    if (!piece.empty()) last = std::string_view(piece.begin(), piece.end());
  }
  return last.empty() ? whole : last;
}

// Levels and sub-items are tied by the path text alone: "mr create" belongs to "mr" because of its
// first word. The order here is the order shown, and a trailing true sets needsArg.
const std::vector<Item>& items() {
  static const std::vector<Item> table{
      {"new", "새 프로젝트 만들기"},
      {"init", "이 저장소에 워크플로우 설치"},
      {"doctor", "상태 점검"},
      {"issue", "Issue 초안·게시·검사"},
      {"issue draft", "초안 만들기", true},
      {"issue publish", "게시", true},
      {"issue validate", "검사", true},
      {"mr", "MR 보기·만들기·병합"},
      {"mr status", "보기"},
      {"mr create", "만들기", true},
      {"mr merge", "병합", true},
      {"pipeline", "파이프라인 보기"},
      {"pipeline status", "보기"},
      {"setup", "라벨·CI·보호·훅 설정"},
      {"setup labels", "라벨"},
      {"setup ci", "CI 작업"},
      {"setup protect", "브랜치 보호"},
      {"setup hook", "커밋 전 검사 훅"},
      {"upgrade", "팩 올리기"},
  };
  return table;
}

std::vector<Item> rows(std::optional<std::string_view> level) {
  std::vector<Item> out;
  for (const Item& item : items()) {
    const std::string_view path(item.path);
    // The size test keeps the index in range and leaves out the level itself; the space test
    // demands a whole word. For "issue", the path "issue draft" has a space at index 5 and
    // matches.
    const bool under = level ? path.size() > level->size() && path.starts_with(*level) && path[level->size()] == ' '
                             : path.find(' ') == std::string_view::npos;
    if (under) out.push_back(item);
  }
  return out;
}

bool opensLevel(const Item& item) { return rows(item.path).size() > 1; }

// "issue" has three items below it and opens a level; "issue draft" has none and needs more words,
// so it fills "/workflow issue draft " with a space ready for them; "pipeline" has one and runs
// "pipeline status". A run text is the bare path, without "/workflow".
Pick pick(const Item& item) {
  const std::vector<Item> under = rows(item.path);
  if (under.size() > 1) return {Pick::Kind::level, item.path};
  // A level with one item stands for that item ("pipeline" runs "pipeline status").
  const Item& target = under.size() == 1 ? under.front() : item;
  if (target.needsArg) return {Pick::Kind::fill, "/workflow " + target.path + " "};
  return {Pick::Kind::run, target.path};
}

std::string fillNotice(std::string_view path) {
  return "workflow " + std::string(path) + ": 나머지를 입력하고 Enter";
}

std::optional<std::string> prompt(std::string_view args) {
  const std::vector<std::string> typed = words(args);
  if (typed.empty()) return std::nullopt;
  const std::string command = text::lowercased(typed[0]);
  // instruction() relies on this check, since its last case accepts whatever word reaches it.
  if (std::ranges::find(commands, std::string_view(command)) == std::end(commands)) return std::nullopt;
  const std::string sub = typed.size() > 1 ? text::lowercased(typed[1]) : std::string();
  const std::optional<std::string> told = instruction(command, sub, typed);
  if (!told) return std::nullopt;
  // Lower case serves matching alone. "Issue  DRAFT x" matches as issue and draft, yet the message
  // starts with "/workflow Issue DRAFT x", the words joined by single spaces.
  std::string out = "/workflow";
  for (const std::string& word : typed) out += " " + word;
  return out + "\n\n(app: do this with " + *told + ". Do not run glab in Bash for it.)";
}

}  // namespace quv::workflow_menu
