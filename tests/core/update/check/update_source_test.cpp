/*
 * Checks how an update source is chosen from settings, environment, organisation address and build
 * address, and which addresses are then formed from it. A source is a base address and a
 * development flag, and the flag selects both the repository and the folder below it. The choice
 * is tested through real settings files loaded by SettingsStack, so it also covers which of those
 * files may take part. The address tests need no files.
 */
#include "core/update/check/update_source.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "core/settings/settings_stack.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

AppVersion v(const char* text) { return *AppVersion::parse(text); }

// The four settings files of one folder, each holding update.nexusURL when given (raw JSON for the value).
struct SettingsFiles {
  // Shared by all cases that use one object. That works because load() rewrites all four files
  // each time, leaving nothing from the case before.
  test::TempDir dir;

  LoadedSettings load(std::optional<std::string> user, std::optional<std::string> project,
                      std::optional<std::string> local, std::optional<std::string> managed) const {
    // The value goes in as raw JSON, so a text needs its own quotes and 42 stays a number. Without
    // a value the file is still written, as an empty object.
    auto write = [&](const std::filesystem::path& relative, const std::optional<std::string>& value) {
      dir.write(relative, value ? "{\"update\": {\"nexusURL\": " + *value + "}}" : "{}");
    };
    write("settings.json", user);
    write("project/.quv/config.json", project);
    write("project/.quv/config.local.json", local);
    write("managed.json", managed);
    // The stack gets the user file, the project folder and the managed file. The two project files
    // are found below the folder.
    SettingsStack stack{dir.path() / "settings.json", dir.path() / "project", dir.path() / "managed.json"};
    return stack.load();
  }
};

TEST(UpdateSourceTest, ResolvePicksTheFirstUsableSourceInOrder) {
  struct Case {
    const char* name;
    std::optional<std::string> user, project, local, managed;
    std::optional<std::string> environment;  // QUV_NEXUS_URL
    std::optional<std::string> org;
    bool orgAllowInsecure;
    std::optional<JSONValue> info;  // at QuvDesktopUpdateURL
    // Decides the line: a development version gives a development source, while a release version
    // or none gives a release source.
    std::optional<AppVersion> current;
    std::optional<UpdateSource> expected;
  };
  // Appended to server addresses from settings, environment and organisation. A build address is
  // already complete and is used as it stands.
  const std::string repo = "/repository/quv-bin/quv-mac";
  const AppVersion dev = v("1.4.0-dev.3");
  const AppVersion release = v("1.4.0");
  // A development build tries the managed value, then the user's, then the environment, passing
  // over unusable ones. A release build looks only at the organisation address and then the
  // build's. There "not a url" falls through to the build address, but plain http without
  // permission ends the search with none. The build address may be plain http, yet it is neither
  // trimmed nor matched regardless of case.
  const Case cases[] = {
      {"development: managed wins over user", "\"https://u.example\"", {}, {}, "\"https://m.example\"",
       "https://e.example", {}, false, JSONValue("https://b.example/x"), dev,
       UpdateSource{"https://m.example" + repo, true}},
      {"development: a managed value without a scheme is passed over", "\"https://u.example/\"", {}, {},
       "\"m.example\"", {}, {}, false, {}, dev, UpdateSource{"https://u.example" + repo, true}},
      {"development: a managed value that is not a text is passed over", {}, {}, {}, "42", " https://e.example/\n",
       {}, false, {}, dev, UpdateSource{"https://e.example" + repo, true}},
      {"development: project and local files never choose the source", {}, "\"https://p.example\"",
       "\"https://l.example\"", {}, {}, {}, false, JSONValue("https://b.example/x"), dev,
       UpdateSource{"https://b.example/x", true}},
      {"development: its own settings come before a refused organisation address", "\"https://u.example\"", {}, {},
       {}, {}, "http://org.example", false, {}, dev, UpdateSource{"https://u.example" + repo, true}},
      {"release: settings and environment are ignored", "\"https://u.example\"", {}, {}, "\"https://m.example\"",
       "https://e.example", "https://org.example", false, JSONValue("https://b.example/x"), release,
       UpdateSource{"https://org.example" + repo, false}},
      {"release: a plain-http organisation address without permission gives none", {}, {}, {}, {}, {},
       "http://org.example", false, JSONValue("https://b.example/x"), release, std::nullopt},
      {"release: a plain-http organisation address with permission", {}, {}, {}, {}, {}, "http://org.example:8081/",
       true, JSONValue("https://b.example/x"), release, UpdateSource{"http://org.example:8081" + repo, false}},
      {"release: the build's address is taken unchanged", {}, {}, {}, {}, {}, {}, false,
       JSONValue("https://b.example/repository/quv-bin/quv-mac/"), release,
       UpdateSource{"https://b.example/repository/quv-bin/quv-mac/", false}},
      {"release: an unusable organisation address falls through to the build's", {}, {}, {}, {}, {}, "not a url",
       false, JSONValue("http://b.example"), release, UpdateSource{"http://b.example", false}},
      {"no version: the release line", "\"https://u.example\"", {}, {}, {}, "https://e.example", {}, false,
       JSONValue("https://b.example"), std::nullopt, UpdateSource{"https://b.example", false}},
      {"build address with the scheme in capitals", {}, {}, {}, {}, {}, {}, false, JSONValue("HTTPS://b.example"),
       release, std::nullopt},
      {"build address with a leading space is not trimmed", {}, {}, {}, {}, {}, {}, false,
       JSONValue(" https://b.example"), release, std::nullopt},
      {"build address of another scheme", {}, {}, {}, {}, {}, {}, false, JSONValue("ftp://b.example"), release,
       std::nullopt},
      {"build address that is not a text", {}, {}, {}, {}, {}, {}, false, JSONValue(true), release, std::nullopt},
      {"nothing at all", {}, {}, {}, {}, {}, {}, false, {}, dev, std::nullopt},
  };
  SettingsFiles files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadedSettings settings = files.load(c.user, c.project, c.local, c.managed);
    // A value of the wrong type, such as the managed 42, must not be reported as a load problem
    // either. front() is evaluated only when the assertion fails, and then the list has an entry.
    ASSERT_TRUE(settings.problems.empty()) << settings.problems.front();
    // Built by hand, so a QUV_NEXUS_URL set on the test machine has no entry here.
    Environment environment{{"HOME", "/nowhere"}};
    if (c.environment) environment["QUV_NEXUS_URL"] = *c.environment;
    std::optional<JSONObject> info;
    // Without a value the whole object stays absent, which differs from an object lacking the key.
    if (c.info) info = JSONObject{{std::string(UpdateSource::infoKey), *c.info}};
    const auto got = UpdateSource::resolve(settings, environment, c.org, c.orgAllowInsecure, info, c.current);
    // Once both sides agree on having a value, the two dereferences below are valid.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << (got ? got->base : "none");
    if (got) {
      EXPECT_EQ(*got, *c.expected) << got->base;
    }
  }
}

TEST(UpdateSourceTest, UnavailableSourcesSayWhy) {
  // An unparsed version is the first reason reported, even though the organisation address given
  // here would be refused as well.
  EXPECT_EQ(UpdateSource::unavailable("0.0.0-dev", std::nullopt, "http://org.example", false).message,
            "이 빌드의 버전(0.0.0-dev)으로는 업데이트를 확인할 수 없습니다.");
  // The address is trimmed and its scheme matched in any case before the refusal is explained.
  // nexus() is stricter and takes no scheme in capitals.
  EXPECT_EQ(UpdateSource::unavailable("1.4.0", v("1.4.0"), " HTTP://org.example\n", false).message,
            "조직 키 파일의 업데이트 주소가 https가 아니라서 업데이트를 하지 않았습니다. http를 쓰려면 관리자가 키 파일에서 "
            "허용해야 합니다.");
  // A development build is told where to set an address; a release build never reads that setting.
  const std::string noSource =
      "업데이트 주소가 없는 빌드입니다. 설정 파일의 update.nexusURL에 Nexus 주소를 적으세요.";
  const std::string noSourceRelease =
      "업데이트 주소가 없는 빌드입니다. 새 버전은 이 앱을 받은 곳에서 받거나, 업데이트 주소가 든 조직 키 파일을 "
      "가져오세요.";
  // With permission given, plain http is no longer the reason, so the general text about a missing
  // address is used.
  EXPECT_EQ(UpdateSource::unavailable("1.4.0", v("1.4.0"), "http://org.example", true).message, noSourceRelease);
  EXPECT_EQ(UpdateSource::unavailable("1.4.0", v("1.4.0"), std::nullopt, false).message, noSourceRelease);
  EXPECT_EQ(UpdateSource::unavailable("1.4.0-dev.3", v("1.4.0-dev.3"), std::nullopt, false).message, noSource);
}

TEST(UpdateSourceTest, NexusTakesServerAddressesOnly) {
  // Outer blanks and a closing slash are removed, while a port and a base path are kept:
  // ":8081/base" stays in front of the repository path. The scheme must be lower-case http or
  // https and a host must follow, otherwise there is no address.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {" https://nexus.example.com/ \n", "https://nexus.example.com/repository/quv-bin/quv-mac"},
      {"http://nexus.example.com:8081/base", "http://nexus.example.com:8081/base/repository/quv-bin/quv-mac"},
      {"HTTPS://nexus.example.com", std::nullopt},
      {"Https://nexus.example.com", std::nullopt},
      {"ftp://nexus.example.com", std::nullopt},
      {"https://", std::nullopt},
      {"nexus.example.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(UpdateSource::nexus(text), expected) << text;
}

TEST(UpdateSourceTest, DevelopmentBuildsLiveInTheSiblingRepository) {
  // Artifact names contain the machine's architecture, so the expected names are built from
  // uname() and hold on whichever one runs the test.
  utsname machine{};
  ASSERT_EQ(::uname(&machine), 0);
  const std::string arch = machine.machine;
  const std::string server = "https://nexus.example.com";
  const UpdateSource dev{server + "/repository/quv-bin/quv-mac", true};
  // Only the flag is flipped and the base stays the same, so applying it twice gives back an equal
  // source.
  const UpdateSource release = dev.otherLine();
  EXPECT_FALSE(release.dev);
  EXPECT_EQ(release.otherLine(), dev);

  // The base names "quv-bin" in both sources. root() puts "quv-bin-dev" in its place only for the
  // development one.
  EXPECT_EQ(dev.root(), server + "/repository/quv-bin-dev/quv-mac");
  EXPECT_EQ(release.root(), server + "/repository/quv-bin/quv-mac");
  const AppVersion build = v("1.4.0-dev.3");
  EXPECT_EQ(UpdateSource::artifactName(build), "quv-linux_1.4.0-dev.3_" + arch + ".tar.gz");
  EXPECT_EQ(dev.artifactURL(build),
            server + "/repository/quv-bin-dev/quv-mac/dev/1.4.0-dev.3/quv-linux_1.4.0-dev.3_" + arch + ".tar.gz");
  // The list and its signature lie in the same version folder as the artifact.
  EXPECT_EQ(dev.sumsURL(build), server + "/repository/quv-bin-dev/quv-mac/dev/1.4.0-dev.3/sha256sums.txt");
  EXPECT_EQ(dev.sigURL(build), server + "/repository/quv-bin-dev/quv-mac/dev/1.4.0-dev.3/sha256sums.txt.sig");
  // The version file sits below the pointer address: adding "/VERSION" to pointerURL() gives
  // latestURL().
  EXPECT_EQ(dev.latestURL(), server + "/repository/quv-bin-dev/quv-mac/dev/latest/VERSION");
  EXPECT_EQ(dev.pointerURL(), server + "/repository/quv-bin-dev/quv-mac/dev/latest");
  EXPECT_EQ(release.latestURL(), server + "/repository/quv-bin/quv-mac/release/latest/VERSION");
  EXPECT_EQ(release.downloadFolderURL(v("1.4.0")), server + "/repository/quv-bin/quv-mac/release/1.4.0");

  // A build address with a trailing slash keeps its folder; one outside "quv-bin" is its own root.
  EXPECT_EQ((UpdateSource{server + "/repository/quv-bin/quv-mac/", true}.root()),
            server + "/repository/quv-bin-dev/quv-mac");
  // With no "quv-bin" folder to replace, both lines share this root and are separated only by the
  // "dev" or "release" folder below it.
  EXPECT_EQ((UpdateSource{server + "/builds/quv", true}.root()), server + "/builds/quv");
  // The closing slash of the base is dropped before "release" is joined on, so no double slash
  // appears.
  EXPECT_EQ((UpdateSource{server + "/builds/quv/", false}.latestURL()), server + "/builds/quv/release/latest/VERSION");
}

TEST(UpdateSourceTest, OnlyHttpsSourcesHaveADownloadFolder) {
  // Plain http still makes a source that can be asked for versions, as the loopback tests do. It
  // just has no folder address to offer.
  const UpdateSource plain{"http://nexus.example.com/repository/quv-bin/quv-mac", false};
  EXPECT_EQ(plain.downloadFolderURL(v("1.4.0")), std::nullopt);
  // Changing the line keeps the scheme, so the other line has no download folder either.
  EXPECT_EQ(plain.otherLine().downloadFolderURL(v("1.4.0-dev.1")), std::nullopt);
}

}  // namespace
}  // namespace quv
