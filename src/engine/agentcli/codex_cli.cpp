#include "engine/agentcli/codex_cli.h"

#include <algorithm>

#include "engine/base/sha256.h"

namespace quv::codex_cli {

std::string toolSet(const std::vector<ToolSpec>& tools) {
  std::vector<std::string> forms;
  forms.reserve(tools.size());
  for (const ToolSpec& tool : tools) {
    std::string form = tool.name;
    form += '\0';
    form += tool.description;
    form += '\0';
    form += tool.inputSchema.jsonString();
    forms.push_back(std::move(form));
  }
  std::sort(forms.begin(), forms.end());
  std::string joined;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (i > 0) joined += '\0';
    joined += forms[i];
  }
  return SHA256::hex(joined);
}

}  // namespace quv::codex_cli
