/*
 * Creates TLS keys and certificates by running the openssl command in a private folder. The
 * constructor makes the CA first and then a server certificate signed with it; issue() signs more
 * with the same CA files, while the selfSigned() variants do not use them. Each result is a pair
 * of paths into the folder, so it is usable only while the TestCA object lives.
 */
#include "support/test_ca.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace quv::test {

namespace {

// Starts openssl directly with an argument list, so no shell is involved and arguments need no
// quoting. Its output is discarded; a failure is reported by exception, naming only the subcommand
// in args.front(), so `args` must not be empty.
void runOpenSSL(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = "openssl";
  argv.push_back(program.data());
  // These pointers borrow from `args`, which outlives the spawn call. The const_cast is needed
  // only because the spawn interface takes non-const pointers.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number instead of setting errno, hence the test of `rc`.
  if (rc != 0) throw std::runtime_error("cannot start openssl");
  int status = 0;
  // A signal can interrupt the wait; trying again then still collects the child.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("openssl " + args.front() + " failed");
  }
}

}  // namespace

TestCA::TestCA() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both lead to /tmp.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quv-test-ca-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  const std::string dir = folder_.string();
  {
    // The inner scope closes the file, so its text is on disk before openssl reads it.
    std::ofstream ext(folder_ / "server.ext");
    ext << "basicConstraints=critical,CA:FALSE\n"
           "keyUsage=critical,digitalSignature,keyEncipherment\n"
           "extendedKeyUsage=serverAuth\n"
           "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n";
  }
  // With -x509 the request command signs its own certificate. -nodes leaves the key unencrypted,
  // so nothing asks for a passphrase.
  runOpenSSL({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", dir + "/ca.key", "-out", dir + "/ca.pem", "-days", "2", "-subj", "/CN=quv test CA",
              "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  // The server certificate takes two steps: a signing request with a new key, then the CA's
  // signature. The extensions, including the host names, come from server.ext in the second step.
  runOpenSSL({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
              dir + "/server.key", "-out", dir + "/server.csr", "-subj", "/CN=localhost"});
  runOpenSSL({"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
              "-CAcreateserial", "-out", dir + "/server.pem", "-days", "2", "-extfile", dir + "/server.ext"});
}

// The name becomes part of the file names, so issuing again for the same name replaces the earlier
// key and certificate.
TLSIdentity TestCA::issue(const std::string& dnsName) const {
  const std::string base = (folder_ / ("issued-" + dnsName)).string();
  {
    std::ofstream ext(base + ".ext");
    ext << "basicConstraints=critical,CA:FALSE\n"
           "keyUsage=critical,digitalSignature,keyEncipherment\n"
           "extendedKeyUsage=serverAuth\n"
           "subjectAltName=DNS:" << dnsName << "\n";
  }
  const std::string dir = folder_.string();
  runOpenSSL({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", base + ".key",
              "-out", base + ".csr", "-subj", "/CN=" + dnsName});
  runOpenSSL({"x509", "-req", "-in", base + ".csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
              "-CAcreateserial", "-out", base + ".pem", "-days", "2", "-extfile", base + ".ext"});
  return {base + ".pem", base + ".key"};
}

TLSIdentity TestCA::selfSigned() const {
  const std::string base = (folder_ / "self-signed").string();
  runOpenSSL({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
              base + ".key", "-out", base + ".pem", "-days", "2", "-subj", "/CN=localhost", "-addext",
              "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1"});
  return {base + ".pem", base + ".key"};
}

TLSIdentity TestCA::selfSigned(const std::string& dnsName, const std::vector<std::string>& keyOptions) const {
  std::string base = (folder_ / ("self-signed-" + dnsName)).string();
  // Puts the key options into the file name, so certificates for one name with different kinds of
  // key stay apart. Characters other than letters and digits become '-': "a.test" with
  // {"rsa:2048"} gives "self-signed-a.testrsa-2048".
  for (const auto& option : keyOptions) {
    for (char c : option) base += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  }
  std::vector<std::string> args{"req", "-x509", "-newkey"};
  // The options must directly follow -newkey, because the first of them is its argument.
  args.insert(args.end(), keyOptions.begin(), keyOptions.end());
  for (const char* rest : {"-nodes", "-keyout"}) args.push_back(rest);
  args.push_back(base + ".key");
  for (const std::string& rest : {std::string("-out"), base + ".pem", std::string("-days"), std::string("2"),
                                  std::string("-subj"), "/CN=" + dnsName, std::string("-addext"),
                                  "subjectAltName=DNS:" + dnsName}) {
    args.push_back(rest);
  }
  runOpenSSL(args);
  return {base + ".pem", base + ".key"};
}

TestCA::~TestCA() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace quv::test
