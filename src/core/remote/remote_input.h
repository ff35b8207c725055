// What a paired device may put into the app: its text cleaned of invisible control and direction
// characters, its slash commands run or refused, the answers an approval offers on it, and tool inputs
// shrunk before they are shown there. Pure functions; the app model applies them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/composer/slash_commands.h"
#include "core/remote/remote_input_texts.h"
#include "engine/foundation/approval.h"
#include "engine/json/json_value.h"
#include "engine/policy/permissions/permission_gate.h"

namespace quv {

struct RemoteInput {
  // A slash line typed on a device: run like the same line in the composer, or refused with a text sent
  // back to the device.
  struct Verdict {
    struct Run {
      SlashAction action;
      friend bool operator==(const Run&, const Run&) = default;
    };
    struct Refuse {
      std::string text;
      friend bool operator==(const Refuse&, const Refuse&) = default;
    };
    std::variant<Run, Refuse> value;
    friend bool operator==(const Verdict&, const Verdict&) = default;
  };

  // The answers an approval offers on a device, in this order.
  enum class Answer { deny, once, session };
  static constexpr std::array<Answer, 3> allAnswers{Answer::deny, Answer::once, Answer::session};
  static std::string_view rawValue(Answer answer);
  // Exact comparison: any other text, capitalised words included, is no answer.
  static std::optional<Answer> answer(std::string_view text);

  static constexpr std::size_t maxInputBytes = 65'536;
  static constexpr std::size_t maxStringBytes = 4'096;
  static constexpr std::size_t keptCharacters = 4'096;

  // Every scalar except C0/C1 controls other than tab and line feed, and the direction marks, embeddings,
  // overrides and isolates. Ill-formed bytes become U+FFFD.
  static std::string clean(std::string_view text);
  static Verdict verdict(const SlashInput& input);
  // [deny, once, session] when the request offers a session rule, else [deny, once].
  static std::vector<Answer> options(const ToolApprovalRequest& request);
  // The same, but only [deny] for a shell call or a write the gate protects (`gate` holds the session's
  // folders): a device never allows what only the person at the PC may.
  static std::vector<Answer> options(const ToolApprovalRequest& request, const PermissionGate& gate);
  static ApprovalDecision decision(Answer answer);
  // The word that tells a device how an approval was answered.
  static std::string name(const ApprovalDecision& decision);
  // An object whose JSON text is over the limit gets its long top-level strings cut; when that is not
  // enough, {"cut": true}. Anything else comes back unchanged.
  static JSONValue shrink(const JSONValue& input);
};

}  // namespace quv
