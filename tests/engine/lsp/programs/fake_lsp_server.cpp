// A language server for tests, scripted by its first argument. It reads and writes the protocol's
// Content-Length frames with its own plain code (not the client's reader), appends every body it receives
// as one line to the file named by FAKE_LSP_LOG, and publishes as a document's diagnostics the document's
// own text when that is a JSON array (an empty list otherwise).
//   serve            answers initialize and shutdown, publishes on didOpen and didChange, leaves on exit
//   requests         serve, and after "initialized" sends two requests, ids 7 and "x"
//   init-error       answers initialize with an error whose message is "boom"
//   init-error-bare  answers initialize with an error without a message
//   stderr-exit      writes "fatal: no compile database" to standard error and exits at once
//   quiet-exit       exits at once without a word
//   silent           reads everything and answers nothing
//   stubborn         serve, but ignores exit, SIGTERM and the end of its input
//   garbage          serve, then a malformed frame after the handshake
//   leave-after-open serve, but exits when the first document is opened
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "engine/json/json_value.h"

namespace {

std::string mode;

bool readAll(char* out, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::read(0, out, n);
    if (got <= 0) return false;
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

std::optional<std::string> readFrame() {
  std::string header;
  char c;
  while (header.size() < 4 || header.compare(header.size() - 4, 4, "\r\n\r\n") != 0) {
    if (!readAll(&c, 1)) return std::nullopt;
    header += c;
  }
  const std::size_t at = header.find("Content-Length: ");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t length = std::strtoul(header.c_str() + at + 16, nullptr, 10);
  std::string body(length, '\0');
  if (!readAll(body.data(), length)) return std::nullopt;
  return body;
}

void writeRaw(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::exit(3);
    done += static_cast<std::size_t>(n);
  }
}

void send(const std::string& body) { writeRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body); }

void log(const std::string& body) {
  if (const char* path = std::getenv("FAKE_LSP_LOG")) {
    if (FILE* file = std::fopen(path, "a")) {
      std::fprintf(file, "%s\n", body.c_str());
      std::fclose(file);
    }
  }
}

void publish(const quv::JSONValue& document, const std::string& text) {
  auto parsed = quv::JSONValue::parse(text);
  quv::JSONValue diagnostics = parsed && parsed->isArray() ? *parsed : quv::JSONValue(quv::JSONArray{});
  quv::JSONValue params = quv::JSONObject{{"uri", *document.find("uri")}, {"diagnostics", diagnostics}};
  send(quv::JSONValue(
           quv::JSONObject{{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", params}})
           .jsonString());
}

void idle() {
  while (true) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  mode = argc > 1 ? argv[1] : "serve";
  if (mode == "stderr-exit") {
    std::fputs("starting\nfatal: no compile database\n", stderr);
    return 2;
  }
  if (mode == "quiet-exit") return 1;
  if (mode == "stubborn") ::signal(SIGTERM, SIG_IGN);

  while (auto body = readFrame()) {
    log(*body);
    if (mode == "silent") continue;
    auto message = quv::JSONValue::parse(*body);
    if (!message) continue;
    const quv::JSONValue* id = message->find("id");
    const quv::JSONValue* method = message->find("method");
    const std::string name = method && method->isString() ? *method->asString() : "";
    if (name == "initialize") {
      const std::string idText = id ? id->jsonString() : "null";
      if (mode == "init-error") {
        send(R"({"error":{"code":-32603,"message":"boom"},"id":)" + idText + R"(,"jsonrpc":"2.0"})");
      } else if (mode == "init-error-bare") {
        send(R"({"error":{"code":-32603},"id":)" + idText + R"(,"jsonrpc":"2.0"})");
      } else {
        send(R"({"id":)" + idText + R"(,"jsonrpc":"2.0","result":{"capabilities":{}}})");
      }
    } else if (name == "initialized") {
      if (mode == "requests") {
        send(R"({"id":7,"jsonrpc":"2.0","method":"workspace/configuration","params":{"items":[]}})");
        send(R"({"id":"x","jsonrpc":"2.0","method":"client/registerCapability","params":{}})");
      } else if (mode == "garbage") {
        writeRaw("Content-Length: many\r\n\r\n{}");
      }
    } else if (name == "textDocument/didOpen") {
      if (mode == "leave-after-open") return 0;
      const quv::JSONValue& document = *message->find("params")->find("textDocument");
      publish(document, *document.find("text")->asString());
    } else if (name == "textDocument/didChange") {
      const quv::JSONValue& params = *message->find("params");
      publish(*params.find("textDocument"), *(*params.find("contentChanges")->asArray())[0].find("text")->asString());
    } else if (name == "shutdown") {
      send(R"({"id":)" + (id ? id->jsonString() : "null") + R"(,"jsonrpc":"2.0","result":null})");
    } else if (name == "exit") {
      if (mode != "stubborn") return 0;
    }
  }
  if (mode == "stubborn") idle();
  return 0;
}
