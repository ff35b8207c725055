// Failure codes and classification: every code's raw value, the text form, and glab outputs (standard
// error, standard output) as they come back from failed runs, with the code, the shown summary and the
// HTTP status each must give.
#include "engine/workflow/gitlab/gitlab_classify.h"

#include <gtest/gtest.h>

#include <string>

namespace quv::workflow::gitlab {
namespace {

TEST(GitLabFailure, RawValuesAndText) {
  const std::pair<Code, std::string_view> raw[] = {
      {Code::notInstalled, "glab_not_found"},  {Code::notLoggedIn, "glab_not_logged_in"},
      {Code::forbidden, "glab_forbidden"},     {Code::notFound, "gitlab_issue_not_found"},
      {Code::failed, "glab_failed"},           {Code::unreachable, "gitlab_unreachable"},
      {Code::badOutput, "glab_unexpected_output"},
  };
  for (const auto& [code, value] : raw) {
    EXPECT_EQ(rawValue(code), value);
    EXPECT_EQ(codeFromRaw(value), code) << value;
  }
  for (const std::string_view other : {"glab_not_installed", "GLAB_FAILED", "", "glab_failed "}) {
    EXPECT_EQ(codeFromRaw(other), std::nullopt) << other;
  }
  EXPECT_EQ((Failure{Code::forbidden, "권한이 없다: x", 403}).description(), "glab_forbidden: 권한이 없다: x");
  EXPECT_EQ((Failure{Code::notFound, ""}).description(), "gitlab_issue_not_found");
  EXPECT_NE((Failure{Code::failed, "a", 0}), (Failure{Code::failed, "a", 500}));
  EXPECT_EQ(unreachableText, "GitLab에 연결할 수 없습니다. 네트워크를 확인한 뒤 다시 시도해 주세요.");
}

TEST(GitLabClassify, OutputsOfFailedRuns) {
  struct Case {
    std::string err;
    std::string out;
    Code code;
    std::string summary;
    std::int32_t status;
  };
  const std::string unreachable(unreachableText);
  const Case cases[] = {
      {"", "", Code::failed, "출력 없음", 0},
      {" \n\t\n", "", Code::failed, "출력 없음", 0},
      // Warnings on standard error: the answer on standard output is what counts.
      {"WARNING: a new version of glab is available\n  WARNING: check your config\n",
       "{\"message\":\"404 Project Not Found\"}\nglab: 404 Project Not Found (HTTP 404)\n", Code::notFound,
       "찾을 수 없다: {\"message\":\"404 Project Not Found\"} glab: 404 Project Not Found (HTTP 404)", 404},
      // Nothing but warnings: they are shown rather than nothing.
      {"DEPRECATION WARNING: the --repo flag is deprecated\nDEPRECATION WARNING: use -R\n", "", Code::failed,
       "DEPRECATION WARNING: the --repo flag is deprecated DEPRECATION WARNING: use -R", 0},
      // The code from the first status line, the status from the last.
      {"glab: 401 Unauthorized (HTTP 401)\nretry: 404 Not Found (HTTP 404)\n", "", Code::notLoggedIn,
       "glab에 로그인되어 있지 않다(glab auth login): glab: 401 Unauthorized (HTTP 401) retry: 404 Not Found (HTTP 404)",
       404},
      {"request Timed Out", "", Code::unreachable, unreachable, 0},
      {"POST failed: TIMEOUT while waiting", "", Code::unreachable, unreachable, 0},
      {"Get \"https://gitlab.example.com/api/v4/user\": dial tcp: lookup gitlab.example.com: no such host", "",
       Code::unreachable, unreachable, 0},
      // Tie-breaks: login words before 403, network before 404.
      {"glab: 403 token is expired", "", Code::notLoggedIn,
       "glab에 로그인되어 있지 않다(glab auth login): glab: 403 token <가림> expired", 0},
      {"glab: 502 Bad Gateway (HTTP 502)", "project not found", Code::unreachable, unreachable, 502},
      {"glab: 403 Forbidden (HTTP 403)", "", Code::forbidden, "권한이 없다: glab: 403 Forbidden (HTTP 403)", 403},
      {"error 4010 in step 4040", "", Code::failed, "error 4010 in step 4040", 0},
      // The patterns see what the summary hides.
      {"fatal: unable to access 'https://gitlab.example.com/forbidden/x.git/'", "", Code::forbidden,
       "권한이 없다: fatal: unable to access '<주소>'", 0},
      {"remote: token: glpat-abcdefghijkl", "", Code::failed, "remote: token: <가림>", 0},
      // Ill-formed bytes are read with replacement characters; the status is only taken from "(HTTP nnn)".
      {"bad \xff byte (HTTP 5xx) HTTP 404", "", Code::notFound, "찾을 수 없다: bad \xEF\xBF\xBD byte (HTTP 5xx) HTTP 404", 0},
  };
  for (const Case& c : cases) {
    const Failure failure = classify(c.err, c.out);
    EXPECT_EQ(failure, (Failure{c.code, c.summary, c.status})) << c.err << " | " << c.out << " → " << failure.description();
  }
}

TEST(GitLabClassify, Pieces) {
  EXPECT_EQ(dropWarnings("a\n\nWARNING: x\n\t Warning: y\nwarning: kept\n  b  \nDEPRECATION WARNINGS\n"),
            "a\n\nwarning: kept\n  b  \n");
  EXPECT_EQ(httpStatus("(HTTP 401) and (HTTP 404)"), 404);
  EXPECT_EQ(httpStatus("(http 404) HTTP 404 (HTTP 40) (HTTP 4044)"), 0);
  EXPECT_EQ(classifyText("not logged in", "s"), (Failure{Code::notLoggedIn, std::string(texts::notLoggedInPrefix) + "s"}));
  EXPECT_EQ(classifyText("x", ""), (Failure{Code::failed, ""}));
}

}  // namespace
}  // namespace quv::workflow::gitlab
