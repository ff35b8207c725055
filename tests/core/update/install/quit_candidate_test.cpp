// The release the install at quit takes from the ready folder: the highest version the running build may move
// to, among version folders whose marker is exact and whose archive has its exact release name.
#include <gtest/gtest.h>

#include "core/update/check/update_source.h"
#include "core/update/install/ready_folder.h"
#include "core/update/install/update_download.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

struct Ready {
  std::string folder;
  std::string marker = "sig-v1";
  std::string archive;  // empty: the release's own name; "-": none
};

TEST(QuitCandidate, TheHighestInstallableVersionWithAnExactMarkerAndArchive) {
  struct Case {
    const char* name;
    std::vector<Ready> ready;
    std::optional<std::string> chosen;
  };
  const std::vector<Case> cases = {
      {"the higher of two", {{"1.1.0-dev.5"}, {"1.2.0-dev.1"}}, "1.2.0-dev.1"},
      {"a marker with a line break", {{"1.1.0-dev.5"}, {"1.2.0-dev.1", "sig-v1\n"}}, "1.1.0-dev.5"},
      {"no archive", {{"1.1.0-dev.5"}, {"1.2.0-dev.1", "sig-v1", "-"}}, "1.1.0-dev.5"},
      {"an archive under another name", {{"1.1.0-dev.5"}, {"1.2.0-dev.1", "sig-v1", "quv.tar.gz"}}, "1.1.0-dev.5"},
      {"the running version", {{"1.1.0-dev.2"}}, std::nullopt},
      {"a lower version", {{"1.1.0-dev.1"}}, std::nullopt},
      {"a lower version of the other line", {{"1.0.0"}}, std::nullopt},
      {"a folder that is no version", {{"latest"}}, std::nullopt},
      {"no ready folder", {}, std::nullopt},
  };
  const AppVersion current = *AppVersion::parse("1.1.0-dev.2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    for (const Ready& r : c.ready) {
      const std::string base = std::string(ReadyFolder::folderName) + "/" + r.folder + "/";
      const auto version = AppVersion::parse(r.folder);
      std::string archive = r.archive;
      if (archive.empty()) archive = version ? UpdateSource::artifactName(*version) : "quv.tar.gz";
      if (archive != "-") dir.write(base + archive, "archive");
      dir.write(base + std::string(UpdateDownload::sumsName), "sums");
      dir.write(base + std::string(UpdateDownload::signatureName), "signature");
      dir.write(base + std::string(ReadyFolder::markerName), r.marker);
    }
    const auto chosen = ReadyFolder::quitCandidate(dir.path(), current);
    EXPECT_EQ(chosen ? std::optional(chosen->description()) : std::nullopt, c.chosen);
  }
}

}  // namespace
}  // namespace quv
