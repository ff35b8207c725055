// The verified addresses of one host for a web fetch, and the verdict on a name lookup's answers.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace quv {

struct ResolvedTarget {
  std::string host;                     // the host name as the URL gave it
  std::vector<std::string> candidates;  // public numeric addresses, resolver order, no duplicates

  struct Pinned;
  struct RefusedPrivate {
    friend bool operator==(const RefusedPrivate&, const RefusedPrivate&) = default;
  };
  struct Unresolved {
    friend bool operator==(const Unresolved&, const Unresolved&) = default;
  };
  struct Resolution;

  // A private answer refuses the host whatever came before it; answers that are no address literal are
  // skipped; public ones are kept in order, each once; none left is unresolved.
  static Resolution judge(const std::string& host, const std::vector<std::string>& answers);

  friend bool operator==(const ResolvedTarget&, const ResolvedTarget&) = default;
};

// Every address answer public, and at least one.
struct ResolvedTarget::Pinned {
  ResolvedTarget target;
  friend bool operator==(const Pinned&, const Pinned&) = default;
};

// The verdict on a lookup: pinned to verified addresses, refused as private, or unresolved.
struct ResolvedTarget::Resolution : std::variant<Pinned, RefusedPrivate, Unresolved> {
  using variant::variant;
};

}  // namespace quv
