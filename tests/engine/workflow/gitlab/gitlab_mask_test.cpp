// Masking of git and glab texts: addresses, credentials, tokens and long opaque runs in maskSecrets; the
// one-line summary with host names hidden and its cut at 160 characters; mask; and project paths.
#include "engine/workflow/gitlab/gitlab_mask.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/text.h"

namespace quv::workflow::gitlab {
namespace {

struct Case {
  std::string in;
  std::string out;
};

TEST(GitLabMask, Secrets) {
  const Case cases[] = {
      {"remote: https://user:glpat-abcdefghijklmnop@gitlab.example.com:8443/team/app.git done", "remote: <주소> done"},
      {"clone \"ssh://git@host:2222/a.git\" and 'git+ssh://h/x'<end>", "clone \"<주소>\" and '<주소>'<end>"},
      {"PRIVATE-TOKEN: abc123", "PRIVATE-TOKEN: <가림>"},
      {"password=hunter2 rest", "password=<가림> rest"},
      {"Passwd =  x", "Passwd =  <가림>"},
      {"Authorization: Bearer abc", "Authorization: <가림>"},
      {"authorization:basic dXNlcjpwYXNz next", "authorization:<가림> next"},
      {"Authorization: Bearer", "Authorization: <가림>"},
      {"Bearer abc", "Bearer <가림>"},
      {"Cookie: session=abc; other=def", "Cookie: <가림> other=def"},
      // Letters that stand for ASCII ones when case is ignored, and white space outside ASCII.
      {"to\u212Aen: abc pa\u00dfword=x", "to\u212Aen: <가림> pa\u00dfword=<가림>"},
      {"token\u00a0:\u3000Bearer\u00a0x y token", "token\u00a0:\u3000<가림> y token"},
      {"token\n:\n bearer \t x\ny", "token\n:\n <가림>\ny"},
      {"PRIVATE-TOKEN\u2028 \u2028 \u2028 \u0085 \u2028 x y", "PRIVATE-TOKEN\u2028 \u2028 \u2028 \u0085 \u2028 <가림> y"},
      {"tokens are fine, secretive too", "tokens are fine, secretive too"},
      {"connect 10.0.0.12:8080 failed", "connect <주소> failed"},
      {"at [2001:db8::1]:443 and [::1]", "at <주소> and <주소>"},
      {"version 1.2.3 and 300.1.2.3.4", "version 1.2.3 and <주소>.4"},
      {"use glpat-AbCdEf12_-xy now", "use <가림> now"},
      {"glpat-short, GLPAT-abcdefghij, xglpat-abcdefgh", "glpat-short, <가림>, xglpat-abcdefgh"},
      {"gloas-12345678 glabcde-12345678", "<가림> glabcde-12345678"},
      {"commit 0123456789abcdef0123456789abcdef01234567", "commit <가림>"},
      {"id 1234567890123456789012345678901234567890", "id 1234567890123456789012345678901234567890"},
      {"abcdefghijklmnopqrstuvwxyz_abc", "abcdefghijklmnopqrstuvwxyz_abc"},
      {"a1b2c3d4e5f6g7h8i9j0k1l2 a1b2c3d4e5f6g7h8i9j0k1l", "<가림> a1b2c3d4e5f6g7h8i9j0k1l"},
      {"host gitlab.example.com stays", "host gitlab.example.com stays"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(maskSecrets(c.in), c.out) << c.in;
  EXPECT_EQ(maskLong("x 0123456789abcdef0123456789abcdef01234567 y aaaaaaaaaaaaaaaaaaaaaaaaaaaa1 z"),
            "x <가림> y <가림> z");
  EXPECT_EQ(maskSecrets("bad \xff https://h/\xfe"), "bad \xEF\xBF\xBD <주소>");
}

// What glab's JSON errors and the environment dumps of git and glab look like: a quote between the word and
// its separator, the word after "_" in a variable's name, and secrets split by characters that show nothing.
TEST(GitLabMask, CredentialFormsGlabAndGitPrint) {
  const Case cases[] = {
      {R"({"token":"s3cr3t"})", R"({"token":<가림>})"},
      {R"({"password": "hunter2", "user": "kim"})", R"({"password": <가림>, "user": "kim"})"},
      {"{'secret' : 'abc'} next", "{'secret' : <가림>} next"},
      {R"({"authorization": "Bearer abc", "x": 1})", R"({"authorization": <가림>, "x": 1})"},
      {R"({"Private-Token":"abc"})", R"({"Private-Token":<가림>})"},
      {"GITLAB_TOKEN=short", "GITLAB_TOKEN=<가림>"},
      {"export DB_PASSWORD=hunter2 next", "export DB_PASSWORD=<가림> next"},
      {"CI_JOB_TOKEN: abc", "CI_JOB_TOKEN: <가림>"},
      {"gitlab_token = x y", "gitlab_token = <가림> y"},
      {"MY_APP_SECRET=\"v\"", "MY_APP_SECRET=<가림>"},
      // Characters that show nothing are dropped before matching, and from what is shown.
      {"use glpat-AbCd\u200BEf12_-xy now", "use <가림> now"},
      {"to\u200Bken: abc", "token: <가림>"},
      {"password\u2060=hunter2 x", "password=<가림> x"},
      {"GITLAB\u200D_TOKEN=short", "GITLAB_TOKEN=<가림>"},
      {"id 0123456789abcdef\u00AD0123456789abcdef01234567", "id <가림>"},
      {"\uFEFFplain\u200Btext", "plaintext"},
      // Not credentials: a word that goes on, a name after the word.
      {"token_count=3 tokens=4 GITLAB_TOKENS are fine", "token_count=3 tokens=4 GITLAB_TOKENS are fine"},
      {"\"token\" is a word", "\"token\" is a word"},
  };
  for (const Case& c : cases) EXPECT_EQ(maskSecrets(c.in), c.out) << c.in;
  EXPECT_EQ(summary("{\"message\":\"401\",\n\"token\":\"abc\"} at git\u200Blab.example.com"),
            "{\"message\":\"401\", \"token\":<가림>} at <주소>");
  EXPECT_EQ(maskPath("team/\u200Bapp"), "team/app");
}

// The forms glab and git print that go beyond the words and the lower-case token prefixes, and what they
// leave alone: letter case still counts for the tokens and the AWS key ids, so ordinary names stay.
TEST(GitLabMask, UpperCaseTokensAWSKeysQuotedValuesAndAPIKeys) {
  const Case cases[] = {
      // Upper-case GitLab prefixes, and glagent-.
      {"GLPAT-AbCdEf12_-xy", "<가림>"},
      {"use GLOAS-abcdefgh12, GLRT-abcdefgh, GLCBT-abcdefgh now", "use <가림>, <가림>, <가림> now"},
      {"glagent-abcdefgh12 GLAGENT-abcdefgh12", "<가림> <가림>"},
      // A token's body on the line after its prefix; only one line break, right after the prefix, joins.
      {"token glpat-\nabcdefgh12 rest", "token <가림> rest"},
      {"GITLAB_TOKEN=glpat-\nabcdefgh12", "GITLAB_TOKEN=<가림>"},
      {"GLPAT-\r\nabcdefgh12\nnext", "<가림>\nnext"},
      {"glpat-\n\nabcdefgh12", "glpat-\n\nabcdefgh12"},
      {"glpat- abcdefgh12 glpat\n-abcdefgh12", "glpat- abcdefgh12 glpat\n-abcdefgh12"},
      // AWS access key ids and secrets, as the CLI's files, variables and JSON name them.
      {"key AKIAIOSFODNN7EXAMPLE, ASIAY34FZKBOKMUTVV7A.", "key <가림>, <가림>."},
      {"aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\nx", "aws_secret_access_key = <가림>\nx"},
      {"export AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG", "export AWS_SECRET_ACCESS_KEY=<가림>"},
      {R"({"AccessKeyId": "ASIAY34FZKBOKMUTVV7A", "SecretAccessKey": "wJalr/K7MDENG+bPx", "SessionToken": "FwoG/Zx+="})",
       R"({"AccessKeyId": "<가림>", "SecretAccessKey": <가림>, "SessionToken": <가림>})"},
      {"aws_session_token=FwoG/Zx+= ok", "aws_session_token=<가림> ok"},
      {"AKIAIOSFODNN7EXAMPL xAKIAIOSFODNN7EXAMPLE akiaiosfodnn7example", "AKIAIOSFODNN7EXAMPL xAKIAIOSFODNN7EXAMPLE akiaiosfodnn7example"},
      // A quoted value to its closing quote on the same line.
      {"GITLAB_TOKEN='abc def' next", "GITLAB_TOKEN=<가림> next"},
      {R"(password: "two words here" rest)", "password: <가림> rest"},
      {R"(Authorization: "Bearer abc def")", "Authorization: <가림>"},
      {"token=\"abc def\nghi\" x", "token=<가림> def\nghi\" x"},
      {"secret='open to the end", "secret=<가림> to the end"},
      // API keys by name.
      {"apikey: abc123 x", "apikey: <가림> x"},
      {"X-Api-Key: abc\nGEMINI_API_KEY=def api_key=\"g h\" API-KEY ghi", "X-Api-Key: <가림>\nGEMINI_API_KEY=<가림> api_key=<가림> API-KEY <가림>"},
      {"api_key_count=3 apikeys=4 rapidapi_key=5", "api_key_count=3 apikeys=4 rapidapi_key=5"},
      // Ordinary names stay: a project named Global-platform, its path, mixed-case prefixes.
      {"Global-platform", "Global-platform"},
      {"cloned group/Global-platform into /home/kim/src/Global-platform/app", "cloned group/Global-platform into /home/kim/src/Global-platform/app"},
      {"GLOBAL-platform GLPATTERN-platform Glpat-abcdefghij gLPAT-abcdefghij", "GLOBAL-platform GLPATTERN-platform Glpat-abcdefghij gLPAT-abcdefghij"},
  };
  for (const Case& c : cases) EXPECT_EQ(maskSecrets(c.in), c.out) << c.in;
  EXPECT_EQ(mask("GLPAT-\nabcdefgh12 at gitlab.example.com"), "<가림> at <주소>");
  EXPECT_EQ(summary("remote: GLPAT-\nabcdefgh12 refused\n"), "remote: <가림> refused");
  EXPECT_EQ(summary("token: \"abc\ndef\" refused"), "token: <가림> refused");  // its lines joined first
  EXPECT_EQ(maskPath("group/Global-platform"), "group/Global-platform");
  EXPECT_EQ(maskPath("group/GLPAT-abcdefgh"), "group/<가림>");
}

TEST(GitLabMask, Summary) {
  const Case cases[] = {
      {"", "출력 없음"},
      {" \n\t\r\n\u3000 ", "출력 없음"},
      {"  fatal:\n\n could not\u00a0read\u2028from\tgitlab.example.com:443  \n", "fatal: could not read from <주소>"},
      {"error in main.cpp line 3", "error in <주소> line 3"},
      {"see https://gitlab.example.com/x and token abc", "see <주소> and token <가림>"},
  };
  for (const Case& c : cases) EXPECT_EQ(summary(c.in), c.out) << c.in;

  // The cut counts user-perceived characters, after masking.
  const auto repeated = [](std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  for (const std::string_view piece : {"x", "가", "👍🏽", "e\u0301", "🇰🇷"}) {
    const std::string cut = summary(repeated(piece, 300));
    EXPECT_EQ(cut, repeated(piece, 160) + "…") << piece;
    EXPECT_EQ(text::graphemeCount(cut), 161u) << piece;
  }
  EXPECT_EQ(summary(repeated("x", 160)), repeated("x", 160));
  EXPECT_EQ(summary("token " + repeated("s", 300) + " " + repeated("x", 300)), "token <가림> " + repeated("x", 149) + "…");
}

TEST(GitLabMask, MaskKeepsLinesAndLength) {
  EXPECT_EQ(mask("a\nhost gitlab.example.com:8443\n  token: abc\n"), "a\nhost <주소>\n  token: <가림>\n");
  EXPECT_EQ(mask(""), "");
  EXPECT_EQ(mask("   "), "   ");
}

TEST(GitLabMask, Paths) {
  const Case cases[] = {
      {"team/app", "team/app"},
      {"group/sub-group/my_app.v2", "group/sub-group/my_app.v2"},
      {"team/1.2.3.4", "team/1.2.3.4"},
      {"team/abcdefghijklmnopqrstuvw", "team/abcdefghijklmnopqrstuvw"},
      // Anything more than a plain path goes through maskSecrets.
      {"team/a1b2c3d4e5f6g7h8i9j0k1l2", "team/<가림>"},
      {"team/glpat-abcdefgh", "team/<가림>"},
      {"team 1.2.3.4", "team <주소>"},
      {"tëam/1.2.3.4", "tëam/<주소>"},
      {"team/token abc", "team/token <가림>"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(maskPath(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quv::workflow::gitlab
