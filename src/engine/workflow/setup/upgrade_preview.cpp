/*
 * Turns a prepared upgrade into two views: fileLines gives one row per plan item, and preview
 * gives the text shown to the user. Both only read the Prepared value and take a kept file's
 * counts from skipDiff, so rows and text agree. The text runs from a head line through one group
 * per action and the dropped paths to the record line, the optional initialization line and a
 * closing line on what stays untouched.
 */
#include <algorithm>
#include <string>

#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/json/line_diff.h"
#include "engine/workflow/setup/upgrade_plan.h"

namespace quv::workflow::WorkflowSetupUpgrade {
namespace {

using WorkflowInit::Action;
using WorkflowInit::Item;

constexpr std::size_t shownLines = 6;

// The kept file's difference to the pack's version: added are the pack's lines the repository lacks.
BodyDiff skipDiff(const Item& item) {
  // Dereferences item.before, so callers check it first. A missing want is compared as empty text,
  // which makes the kept file's own lines count as removed.
  return lineDiff(text::repairUTF8(*item.before), item.want ? text::repairUTF8(*item.want) : std::string());
}

bool recordItem(const Item& item) { return item.path == WorkflowRecord::path; }

void group(std::string& out, const Prepared& prepared, std::string_view title, Action action) {
  std::vector<const Item*> items;
  for (const Item& item : prepared.plan.items) {
    // The record's own update is left out of the group and its count, because preview gives the
    // record a line of its own.
    if (item.action == action && !(action == Action::update && recordItem(item))) items.push_back(&item);
  }
  if (items.empty()) return;
  out += "  " + std::string(title) + " (" + std::to_string(items.size()) + "):\n";
  for (const Item* item : items) {
    out += "    " + item->path;
    // The note of a same item is kept out of the text, though fileLines still carries it in the
    // row.
    if (!item->note.empty() && action != Action::same) out += " — " + item->note;
    out += '\n';
    if (action != Action::skip || !item->before) continue;
    const BodyDiff diff = skipDiff(*item);
    out += "      차이: 이 저장소 → 새 판, +" + std::to_string(diff.added) + " -" + std::to_string(diff.removed) + "줄\n";
    const std::size_t shown = std::min(shownLines, diff.lines.size());
    for (std::size_t i = 0; i < shown; ++i) out += "        " + gitlab::maskSecrets(diff.lines[i]) + '\n';
    // Adds the lines cut off here to diff.more: with 10 lines and diff.more at 5, 6 are shown and
    // 4 + 5 = 9 are reported as more.
    const std::int64_t more = static_cast<std::int64_t>(diff.lines.size() - shown) + diff.more;
    if (more > 0) out += "        … 바뀐 줄 " + std::to_string(more) + "개 더\n";
  }
}

}  // namespace

std::vector<FileLine> fileLines(const Prepared& prepared) {
  std::vector<FileLine> rows;
  for (const Item& item : prepared.plan.items) {
    FileLine row{item.path, std::string(WorkflowInit::actionText(item.action)), item.note};
    // The check on item.before is what makes skipDiff's dereference valid. Other rows keep the
    // counts FileLine starts with.
    if (item.action == Action::skip && item.before) {
      const BodyDiff diff = skipDiff(item);
      row.added = diff.added;
      row.removed = diff.removed;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string preview(const Prepared& prepared, std::string_view head, bool addInit) {
  std::string out = "미리보기 — upgrade " + prepared.from + " → " + prepared.to + " (되돌릴 리비전 " +
                    std::string(head) + ")\n";
  group(out, prepared, "새 판으로 바꿈", Action::update);
  group(out, prepared, "새로 만듦", Action::create);
  group(out, prepared, "같아서 그대로 둠", Action::same);
  group(out, prepared, "건너뜀(덮어쓰지 않음)", Action::skip);
  if (!prepared.dropped.empty()) {
    out += "  새 판에 없음 — 지우지 않고 기록에서만 뺌 (" + std::to_string(prepared.dropped.size()) + "):\n";
    for (const std::string& path : prepared.dropped) out += "    " + path + '\n';
  }
  out += "  .quv/workflow.json — 팩 판·파일 기준을 " + prepared.to + "로\n";
  if (addInit) {
    out += "  초기화 기록이 없어 이 upgrade를 근거로 더한다(from: upgrade, copy-into-existing-target, 되돌릴 리비전 = "
           "지금 HEAD, 초기화 Issue 없음)\n";
  }
  out += "  봉인(.agent-workflow/project.yaml·.agent-workflow/lock.yaml)은 그대로 둔다. git: 브랜치·인덱스·커밋은 "
         "건드리지 않는다\n";
  return out;
}

}  // namespace quv::workflow::WorkflowSetupUpgrade
