// What an install test needs beside the updater rig: an install root of 1.4.0 in a temporary folder (the
// program the updater believes it runs as lies in it), a release signer whose key the updater trusts, signed
// releases on the fake repository, and an updater that records its relaunch and its states instead of quitting.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/updater/app_updater.h"
#include "core/update/check/update_source.h"
#include "support/fake_update_repository.h"
#include "support/signed_release.h"
#include "support/temp_dir.h"

namespace quv::test {

class RecordingUpdater final : public app::AppUpdater {
 public:
  explicit RecordingUpdater(Parts parts) : AppUpdater(std::move(parts)) {
    QObject::connect(this, &AppUpdater::changed, this, [this](Field field) {
      if (field == Field::state && state().is(State::Kind::working)) events.push_back(state().text);
    });
  }
  void relaunch(const std::filesystem::path& app, const std::filesystem::path& log) override {
    events.push_back("relaunch " + app.string());
    relaunchLog = log;
  }
  std::vector<std::string> events;  // the working steps, what else the test adds, and the relaunch
  std::filesystem::path relaunchLog;
};

struct InstallRoot {
  InstallRoot() {
    dir.write("quv/versions/1.4.0/VERSION", "1.4.0\n");
    dir.write("quv/versions/1.4.0/bin/quv", "#!/bin/sh\n");
    std::filesystem::create_directory_symlink("versions/1.4.0", root() / "current");
  }
  std::filesystem::path root() const { return dir.path() / "quv"; }
  std::filesystem::path program() const { return root() / "versions/1.4.0/bin/quv"; }
  std::string link(std::string_view name) const {
    std::error_code error;
    return std::filesystem::read_symlink(root() / name, error).string();
  }
  // The root's own entries, links and hidden folders included.
  std::vector<std::string> entries() const { return namesIn(root()); }

  TempDir dir;
};

// A signed release of `version` on the repository's release line; gives the archive's bytes.
inline std::string publishRelease(FakeUpdateRepository& repo, const ReleaseSigner& signer, std::string_view version) {
  const std::string archive = packRelease(releaseTree(version));
  repo.publish(false, version, UpdateSource::artifactName(*AppVersion::parse(version)), archive, signer);
  return archive;
}

// The parts of an updater that runs as the root's program and trusts the signer.
inline app::AppUpdater::Parts installParts(app::AppUpdater::Parts parts, const InstallRoot& root,
                                           const ReleaseSigner& signer) {
  parts.program = root.program();
  parts.releaseKeys = std::vector<std::string>{signer.publicKey()};
  return parts;
}

}  // namespace quv::test
