// Untrusted text quoted into a goal prompt or a verifier request sits between tag lines such as
// "<goal_objective>" and "</goal_objective>". A quoted text must not be able to close its fence and go on
// as the system, so every "</goal_" inside it (ASCII letters in any case) is written "<\/goal_".
#pragma once

#include <string>
#include <string_view>

namespace quv::goals {

// The text with every "</goal_" (any ASCII case) written "<\/goal_".
std::string fenceSafe(std::string_view text);
// label + " (untrusted data, fenced):\n<" + tag + ">\n" + fenceSafe(body) + "\n</" + tag + ">".
std::string fenced(std::string_view label, std::string_view tag, std::string_view body);

}  // namespace quv::goals
