/*
 * Turns a tool call's JSON into one WorkflowRender call and its text into the tool's output. run
 * checks mode, then the members that mode needs, then the limit and the kind, and only after that
 * touches the pack; every failure comes back as an error output that starts with "workflowshow: ".
 * spec describes the same members to the model. The tool keeps nothing but a pointer to the pack,
 * so calls share no changing state and can run in parallel.
 */
#include "engine/workflow/tools/workflow_show_tool.h"

#include <string>

#include "engine/base/text.h"
#include "engine/workflow/tools/workflow_render.h"
#include "engine/workflow/tools/workflow_tool_input.h"

namespace quv::workflow {
namespace {

using tool_input::property;

// Ends in "kind: " because spec appends the kind names and "|all." to it; text added at the end
// would split that list from its label.
constexpr std::string_view kDescription =
    "Read the installed workflow pack — its standards, skills, profiles, registry, schemas, rules, templates and "
    "label policy — from this quv, read only. mode \"list\" lists the documents of kind (ID, version, sections, "
    "title). mode \"show\" shows one document by kind and id (an ID, alias, predecessor ID or short name such as "
    "issue-authoring) with line numbers: toc lists its sections, section shows one (5, 5.2 or a title), lines a "
    "range (a-b), original the text before corrections. mode \"search\" finds query in every line, "
    "case-insensitively (kind narrows it, limit caps the hits; default 50). The text is the same as `quv workflow "
    "list|show|search`, which the pack's instructions name: use this tool for them instead of Bash, and make "
    "independent reads parallel calls in one turn. kind: ";

// A member that is absent, of another type or only white space gives the empty text, so run
// reports all three as missing.
std::string trimmed(const JSONValue& input, std::string_view key) {
  return std::string(text::trim(tool_input::text(input, key), text::TrimSet::whitespacesAndNewlines));
}

// Models often send "" for members they do not use. Turning that into no value keeps an empty
// section or lines from being taken as a request for a part.
std::optional<std::string> unlessEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

// Callers must check for null before registering the tool. The content comes from the shared pack
// and is not copied.
std::shared_ptr<WorkflowShowTool> WorkflowShowTool::embedded() {
  const WorkflowPackContent* content = WorkflowPackContent::shared();
  if (!content) return nullptr;
  return std::make_shared<WorkflowShowTool>(*content);
}

// Only mode is required by the schema, since the other members depend on it; run enforces those.
// The kind names come from WorkflowRender, so both descriptions list the same ones.
ToolSpec WorkflowShowTool::spec() const {
  const std::string kinds(WorkflowRender::kindNames);
  JSONObject properties{
      {"mode", tool_input::choice({"list", "show", "search"}, "list a kind, show one document, or search the texts")},
      {"kind", property("string", "list/show: the kind (" + kinds + "|all); search: narrows the kinds (default all)")},
      {"id", property("string", "show: the document's ID, alias, predecessor ID or short name")},
      {"toc", property("boolean", "show: list the sections only")},
      {"section", property("string", "show: one section, by number (5, 5.2) or title")},
      {"lines", property("string", "show: a line range: a-b, a- or a")},
      {"original", property("boolean", "show: the text before corrections")},
      {"query", property("string", "search: the words")},
      {"limit", property("integer", "search: most hits to show (default 50, 0 = all)")},
      {"seed", property("boolean", "list/search: also the seed files")},
  };
  return ToolSpec{std::string(name), std::string(kDescription) + kinds + "|all.",
                  JSONObject{{"type", "object"}, {"properties", std::move(properties)},
                             {"required", JSONArray{"mode"}}}};
}

// The context and the stop token are not used: a call runs to its end once started.
ToolOutput WorkflowShowTool::run(const JSONValue& input, const ToolContext&, std::stop_token) {
  const std::string mode = tool_input::text(input, "mode");
  std::string kind = trimmed(input, "kind");
  const std::string kinds(WorkflowRender::kindNames);
  // An unknown mode passes this check and is reported as such below, rather than as a missing
  // kind. Only search falls back to "all".
  if ((mode == "list" || mode == "show") && kind.empty()) {
    return ToolOutput::error("workflowshow: mode " + mode + " needs kind (" + kinds + "|all)");
  }
  if (mode == "search" && kind.empty()) kind = "all";
  if (mode != "list" && mode != "show" && mode != "search") {
    return ToolOutput::error("workflowshow: unknown mode \"" + mode + "\" (want list, show or search)");
  }
  const std::string id = trimmed(input, "id");
  const std::string query = trimmed(input, "query");
  if (mode == "show" && id.empty()) return ToolOutput::error("workflowshow: mode show needs id");
  if (mode == "search" && query.empty()) return ToolOutput::error("workflowshow: mode search needs query");
  std::int64_t limit = defaultLimit;
  // Unlike the other members, a limit of the wrong type is an error and not treated as absent. It
  // is checked in every mode, though only search uses it. 0 passes through and means all hits.
  if (const JSONValue* member = input.find("limit")) {
    const std::optional<std::int64_t> value = member->intValue();
    if (!value || *value < 0) return ToolOutput::error("workflowshow: limit is 0 or more (0 = all)");
    limit = *value;
  }
  const bool seed = tool_input::flag(input, "seed");

  const auto parsed = WorkflowRender::parseKind(kind);
  if (!parsed) return ToolOutput::error("workflowshow: " + parsed.error().description());
  // Starts as an empty text and is overwritten in each branch. The last branch can only be search,
  // because other modes were turned away above.
  std::expected<std::string, WorkflowError> text;
  if (mode == "list") {
    text = WorkflowRender::list(*content_, *parsed, seed);
  } else if (mode == "show") {
    // The seed flag is not handed on here; show decides from the number of kinds whether seed
    // files are looked up.
    text = WorkflowRender::show(*content_, *parsed, id, tool_input::flag(input, "toc"),
                                unlessEmpty(tool_input::text(input, "section")),
                                unlessEmpty(tool_input::text(input, "lines")), tool_input::flag(input, "original"));
  } else {
    text = WorkflowRender::search(*content_, query, *parsed, limit, seed);
  }
  if (!text) return ToolOutput::error("workflowshow: " + text.error().description());
  // Takes off line feeds only, so spaces that indent the first line are kept.
  return ToolOutput{std::string(tool_input::withoutOuterLineFeeds(*text)), false, {}};
}

}  // namespace quv::workflow
