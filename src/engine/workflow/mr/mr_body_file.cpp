/*
 * Resolves the project folder and the requested file to real paths, checks that one contains the
 * other, and only then reads the bytes under the size limit. Each failing step returns its cause
 * as text.
 */
#include "engine/workflow/mr/mr_body_file.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "engine/base/files.h"
#include "engine/base/text.h"

namespace quv::workflow::WorkflowMR {
namespace {

std::string causeOf(int code) {
  if (code == EINVAL) return "not a regular file";  // a FIFO, a socket or a device
  return text::lowercased(files::errorText(code));
}

// Compares whole path components, not characters: for root /work/app, /work/app/a.md is inside and
// /work/application/a.md is not.
bool inside(const std::filesystem::path& root, const std::filesystem::path& path) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

}  // namespace

std::expected<std::string, std::string> readBodyFile(const std::filesystem::path& project, const std::string& bodyFile) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::canonical(project, ec);
  if (ec) return std::unexpected(causeOf(ec.value()));
  const std::filesystem::path given = bodyFile.starts_with("/") ? std::filesystem::path(bodyFile) : root / bodyFile;
  // Symbolic links and ".." are resolved before the containment test, so a link within the project
  // that leads elsewhere is judged by its destination.
  const std::filesystem::path real = std::filesystem::canonical(given, ec);
  if (ec) return std::unexpected(causeOf(ec.value()));
  if (!inside(root, real)) return std::unexpected(std::string("outside the project folder"));
  auto bytes = files::readRegularFile(real, maxBodyBytes);
  if (!bytes) return std::unexpected(causeOf(bytes.error().code));
  return std::move(*bytes);
}

}  // namespace quv::workflow::WorkflowMR
