// Masking of what git and glab print before it reaches people, GitLab notes or the model: addresses
// become "<주소>", secrets "<가림>". Every text the GitLab client returns passes through one of these.
// All are pure and never fail; ill-formed UTF-8 is read with U+FFFD in its place. A pattern that cannot
// finish within the regular-expression kit's time limit hides the whole text rather than let it pass.
#pragma once

#include <string>
#include <string_view>

namespace quv::workflow::gitlab {

// URLs, bracketed IPv6 and IPv4 addresses (with a port) become the address mark; the value after a
// credential word (bearer, basic, token, private-token, password, passwd, secret, secret-access-key,
// session-token, api-key, authorization, cookie, then ":" or "=" or white space; a quoted value to its
// closing quote on the line), GitLab tokens ("glpat-…", "GLPAT-…", the body also on the next line) and AWS
// access key ids become the hidden mark; then maskLong. A credential whose value is itself a scheme word
// (bearer, basic, token) hides the run after it too, so "Authorization: Bearer abc" ends as
// "Authorization: <가림>".
std::string maskSecrets(std::string_view text);
// Runs of 24 or more ASCII letters, digits, "_" and "-" that hold both a digit and a letter become the
// hidden mark (a 40-hex commit name does; a 40-digit number does not).
std::string maskLong(std::string_view text);
// The whole output as one masked line: a GitLab token whose body went on the next line put together again,
// white space runs become single spaces, maskSecrets, host names hidden, then at most 160 characters
// (grapheme clusters) and "…"; "출력 없음" when nothing is left.
std::string summary(std::string_view text);
// maskSecrets with host names hidden too; lines and length stay.
std::string mask(std::string_view text);
// A plain project path ("team/app": ASCII letters, digits, ".", "_", "/", "-", no token and no piece of 24
// or more characters between those separators) unchanged; anything else through maskSecrets.
std::string maskPath(std::string_view text);

}  // namespace quv::workflow::gitlab
