// The job file's text and the reading of repository files under the path rules of init's writers.
#include "engine/workflow/init/init_files.h"
#include "engine/workflow/setup/ci_setup.h"

namespace quv::workflow {

namespace setup_texts {
// Generated from texts/ at build time (cmake/EmbedTexts.cmake).
extern const std::pair<std::string_view, std::string_view> files[];
extern const std::size_t fileCount;
}  // namespace setup_texts

namespace WorkflowCISetup {

std::string_view jobContent() {
  for (std::size_t i = 0; i < setup_texts::fileCount; ++i) {
    if (setup_texts::files[i].first == "workflow.yml") return setup_texts::files[i].second;
  }
  return {};
}

std::expected<std::optional<std::string>, WorkflowError> read(const std::filesystem::path& dir, std::string_view path) {
  auto file = WorkflowInit::readFile(dir, path);
  if (file) return std::move(file->bytes);
  std::string message = std::string(path) + "를 읽지 못했다";
  // A link or a file on the way is named; a folder or an unreadable file at the path itself is not.
  const std::string& code = file.error().code;
  if (code == "symlink_in_path" || code == "not_a_directory" || code == "bad_path") message += ": " + file.error().message;
  return std::unexpected(WorkflowError::message(std::move(message)));
}

}  // namespace WorkflowCISetup
}  // namespace quv::workflow
