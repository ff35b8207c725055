/*
 * Builds the comment that carries an audit record: a summary line, extra lines for the two
 * reconciliations, a fixed notice and the payload between the markers. States, revision, basis,
 * approval and the origin references pass through oneLine, which folds them to one line and breaks
 * up HTML comment delimiters. Such a value therefore cannot add a second start marker, which would
 * make record() refuse the note.
 */
#include "engine/base/text.h"
#include "engine/workflow/json/jsonv_repr.h"
#include "engine/workflow/lifecycle/issue_audit.h"

namespace quv::workflow::IssueAudit {
namespace {

// A state as the summary line shows it: the text of a string, else Python's repr ("None" for null).
std::string stateText(const JV& state) {
  if (const std::string* s = state.string()) return oneLine(*s);
  return oneLine(JSONV::repr(state));
}

// `from` must not be empty, or the search would never advance. `at` is still 0 after the loop only
// when nothing matched, and the text is then left alone.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out += to;
  }
  if (at == 0) return;
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

}  // namespace

std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto [scalar, length] = text::scalarAt(text, at);
    if (text::isWhiteSpace(scalar)) {
      // A space is only noted here and written before the next visible character, so leading and
      // trailing white space never reaches the output.
      pendingSpace = !out.empty();
    } else {
      if (pendingSpace) out.push_back(' ');
      pendingSpace = false;
      out.append(text, at, length);
    }
    at += length;
  }
  replaceAll(out, "<!--", "\u2039!--");
  replaceAll(out, "-->", "--\u203A");
  return out;
}

std::string note(const LifecycleRecord& r, std::string_view payload, std::string_view approval) {
  std::string out = "**lifecycle 감사 기록** \u2014 `";
  out += r.transaction;
  out += "`: ";
  out += stateText(r.priorState);
  out += " \u2192 ";
  out += stateText(r.newState);
  out += " (contract ";
  out += oneLine(r.effectiveContractRevision);
  out += ")\n";
  if (r.transaction == "completion-reconciliation") {
    std::string_view basis = r.basis;
    // The summary shows the short form: "gitlab:issues:completion-reconciliation:!12@abc" appears
    // as "!12@abc".
    if (basis.starts_with(kBasisPrefix)) basis.remove_prefix(kBasisPrefix.size());
    out += "\n- 근거: ";
    out += oneLine(basis);
    out += "\n- 사람의 완료 승인: \u201C";
    out += oneLine(approval);
    out += "\u201D\n";
  } else if (r.transaction == "origin-reconciliation") {
    out +=
        "\n- 기록된 이전 상태 없음: 이 Issue에는 block 감사 기록이 없고, 가장 이른 authoritative 관찰 상태가 "
        "blocked다(과거 block이나 이전 상태를 만들지 않는다). 지금부터를 baseline으로 한다.\n- 조사 근거: ";
    out += oneLine(r.originInvestigationEvidenceRef);
    out += "\n- 사람의 복구 승인: \u201C";
    out += oneLine(approval);
    out += "\u201D (결정: ";
    out += oneLine(r.originDecisionContextRef);
    out += ")\n";
  }
  out += "\n이 댓글은 quv가 남긴 변경 불가 기록이다. 고치거나 지우지 않는다(고친 댓글은 기록으로 쓰지 않는다).\n\n";
  out += kStartMarker;
  out += "\n";
  // The line feeds around the payload are trimmed again by blockText.
  out += payload;
  out += "\n";
  out += kEndMarker;
  out += "\n";
  return out;
}

}  // namespace quv::workflow::IssueAudit
