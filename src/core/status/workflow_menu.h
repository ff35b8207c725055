// The "/workflow" command: the menu sheet's two-level item table and navigation, and the message a typed
// sub-command sends the model, which names the workflow tool and mode to use.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv::workflow_menu {

inline constexpr std::string_view title = "워크플로우";
inline constexpr std::string_view back = "← 뒤로";
// The command's line in the slash menu and the help text.
inline constexpr std::string_view summary = "워크플로우 메뉴 · /workflow <명령> [인자]는 바로 실행";
inline constexpr std::string_view noHook =
    "workflow setup hook: 앱에는 아직 없습니다. 커밋 전 검사 훅은 quv CLI의 quv workflow setup hook으로 설치합니다";

// The words accepted as the first word of a typed command, in menu order.
inline constexpr std::string_view commands[] = {
    "new", "init", "doctor", "status", "bootstrap", "upgrade", "issue",
    "mr", "pipeline", "setup", "list", "show", "search", "validate",
};

// "workflow: /workflow <명령> [인자] — " followed by every command word.
const std::string& usage();

struct Item {
  std::string path;   // one word, or a level's word and a sub-word
  std::string label;  // Korean
  bool needsArg = false;  // more words must be typed after it

  // The last word of the path.
  std::string_view name() const;

  friend bool operator==(const Item&, const Item&) = default;
};

// The whole menu in order; top-level items have a one-word path.
const std::vector<Item>& items();

// What picking an item does: open its level, put a text into the composer to be completed, or run a path.
struct Pick {
  enum class Kind { level, fill, run };
  Kind kind = Kind::run;
  std::string text;

  friend bool operator==(const Pick&, const Pick&) = default;
};

// The items of a level in table order: the top-level items for none, else those under the level's path.
std::vector<Item> rows(std::optional<std::string_view> level);
// True for an item with more than one item under it.
bool opensLevel(const Item& item);
Pick pick(const Item& item);
// Shown after the composer was filled with a path's command.
std::string fillNotice(std::string_view path);
// The words of a text split at white-space runs, empty pieces dropped.
std::vector<std::string> words(std::string_view text);
// The message for the text typed after "/workflow": the words as typed and the instruction for the model;
// nothing for no words, an unknown command or "setup hook" (the composer then shows noHook or usage()).
std::optional<std::string> prompt(std::string_view args);

}  // namespace quv::workflow_menu
