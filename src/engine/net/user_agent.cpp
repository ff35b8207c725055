#include "engine/net/user_agent.h"

#include <mutex>

namespace quv::user_agent {

namespace {

struct Box {
  std::mutex lock;
  std::string version;
};

// Made once and never freed: a web tool left running on a thread of its own may build its request while the
// process exits, after function-local statics have been torn down.
Box& box() {
  static Box& shared = *new Box;
  return shared;
}

}  // namespace

void setVersion(std::string_view version) {
  if (version.empty()) return;
  Box& b = box();
  std::lock_guard g(b.lock);
  b.version = std::string(version);
}

void reset() {
  Box& b = box();
  std::lock_guard g(b.lock);
  b.version.clear();
}

std::string version() {
  Box& b = box();
  std::lock_guard g(b.lock);
  return b.version.empty() ? "dev" : b.version;
}

std::string make(std::string_view component, std::string_view version) {
  std::string out = "quv/";
  out += version.empty() ? std::string_view("dev") : version;
  out += " (+";
  out += component;
  out += ")";
  return out;
}

std::string value(std::string_view component) { return make(component, version()); }

}  // namespace quv::user_agent
