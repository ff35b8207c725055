/*
 * Rewrites the project record through a temporary file in the same folder. The bytes read first
 * serve twice: they are parsed and changed, and they are compared with a second read just before
 * the rename. The reads, the new file and the rename go through one folder descriptor, so the
 * steps stay in the same folder even if its path changes meanwhile.
 */
#include "engine/workflow/init/init_record_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/files.h"
#include "engine/base/ids.h"
#include "engine/workflow/init/bootstrap_files.h"
#include "engine/workflow/init/init_files.h"

namespace quv::workflow::WorkflowInit {
namespace {

constexpr std::string_view kFolder = ".quv";
constexpr std::string_view kName = "workflow.json";

std::unexpected<WorkflowError> fail(std::string_view text) {
  return std::unexpected(WorkflowError::message(std::string(text)));
}

}  // namespace

std::expected<void, WorkflowError> updateRecord(const std::filesystem::path& dir,
                                                const std::function<void(WorkflowRecord&)>& change) {
  // The folder is reached without following a link, as the plan writer reaches it.
  const files::UniqueFd top(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const files::UniqueFd folder = top ? WorkflowBootstrap::openFolderAt(top.get(), kFolder) : files::UniqueFd();
  // This only picks the message: a link gets its own refusal, while a missing folder falls through
  // to the read error below.
  if (!folder && top) {
    struct stat st{};
    if (::fstatat(top.get(), kFolder.data(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      return fail(symlinkRefusal(kFolder).message);
    }
  }
  std::string first;
  if (!folder || files::readRegularFileAt(folder.get(), kName.data(), first, WorkflowRecord::maxBytes) != 0) {
    return fail(".quv/workflow.json를 읽지 못했다");
  }
  auto record = WorkflowRecord::parse(first);
  if (!record) return std::unexpected(record.error());
  change(*record);
  const std::string temporary = ".quv-record-" + ids::uuidUpper();
  struct stat st{};
  // The file type bits are masked off, so a record with mode 0100600 passes on 0600. The 0644
  // serves only when the stat fails.
  const mode_t mode = ::fstatat(folder.get(), kName.data(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? (st.st_mode & 0777) : 0644;
  if (WorkflowBootstrap::createFileAt(folder.get(), temporary, record->marshal(), mode) != 0) {
    return fail("임시 파일을 만들지 못했다");
  }
  std::string second;
  // Whole bytes are compared, so an edit that keeps the file's size still counts. The temporary
  // file was derived from outdated bytes and is dropped.
  if (files::readRegularFileAt(folder.get(), kName.data(), second, WorkflowRecord::maxBytes) != 0 || second != first) {
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return fail("기록이 그 사이에 바뀌었다");
  }
  // Both names lie in one folder, so a reader finds either the old record or the complete new one.
  if (::renameat(folder.get(), temporary.c_str(), folder.get(), kName.data()) != 0) {
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return fail("기록을 바꾸지 못했다");
  }
  ::fsync(folder.get());
  return {};
}

}  // namespace quv::workflow::WorkflowInit
