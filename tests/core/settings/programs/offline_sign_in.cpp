// Fails one sign-in transfer in a network namespace of its own, where no network is up, and prints the
// error kind the login screen gives it:
// offline_sign_in  →  "<kind> <curl code> <os errno>" on stdout; exit 77 when no namespace may be made.
#include <sched.h>

#include <cstdio>
#include <string>

#include "core/settings/login_screen.h"
#include "engine/net/http_client.h"

int main() {
  if (unshare(CLONE_NEWNET) != 0) return 77;
  quv::CurlHTTPClient client(std::chrono::seconds(10));
  // A documentation address: in the empty namespace there is no route to any network.
  auto answer = client.send(quv::HTTPRequest{.url = "http://192.0.2.1:9/"}, {});
  if (answer) return 1;
  const quv::AccountFailure failure = answer.error();
  const quv::TransportFailure* transport = answer.error().transport();
  std::printf("%s %d %d\n", std::string(quv::login_screen::rawValue(quv::login_screen::errorKind(failure))).c_str(),
              transport ? transport->code : -1, transport ? transport->osErrno : -1);
  return 0;
}
