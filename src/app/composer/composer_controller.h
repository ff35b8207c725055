// ComposerController: the composer's rules without widgets. It holds the per-draft state (long pastes, the
// history walk and search, the caret, the menus' selections), decides what a Return, Alt+Return or Ctrl+Return
// does with the draft (a slash command, a "!" shell line, a queued message or a send) and reacts to the draft
// and the model changing. The draft itself is the chat column's, reached through ComposerDraft.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/composer/composer_draft.h"
#include "app/composer/composer_keys.h"
#include "app/composer/composer_model.h"
#include "app/composer/input_keys.h"
#include "core/composer/at_file_narrowing.h"
#include "core/composer/at_file_token.h"
#include "core/composer/at_file_mentions.h"
#include "core/composer/input_history.h"
#include "core/composer/pasted_texts.h"
#include "core/composer/slash_commands.h"

namespace quv::app {

class AtIndexBuilder;
class SlashExecutor;

class ComposerController {
 public:
  ComposerController(ComposerModel& model, ComposerDraft& draft);

  // Carries out slash commands; without one, a command line is still checked, recorded and cleared.
  void setSlashExecutor(SlashExecutor* executor) { slash_ = executor; }
  SlashExecutor* slashExecutor() const { return slash_; }
  // A command line, with long pastes put back: an unknown word, an action that must wait for the run or the
  // compaction to end, or a refused /workflow prompt keeps the line (the notice says why); otherwise the line
  // goes into the history, the input is cleared and the action is performed.
  void runSlash(const SlashInput& input, const std::string& line);
  void perform(const SlashAction& action);
  // The workflow menu's pick: fill puts "/workflow <path> " into the input for the user to complete; else the
  // command runs a moment later, once the menu is gone (no busy check, no history entry).
  void pickWorkflow(const std::string& path, bool fill);
  // Told after every change of the draft or of the state the view shows.
  std::function<void()> changed;

  ComposerModel& model() const { return model_; }
  const std::string& draft() const { return draft_.text; }
  ComposerDraft& draftState() const { return draft_; }

  // The draft is not blank.
  bool hasText() const;
  // A message could be sent or queued now.
  bool canSendMessage() const;
  // The send button is enabled and Return sends: text, and a message could go or the line is a command.
  bool sendable() const;
  // The grey text of the empty input.
  std::string placeholder() const;

  // The input's text after an edit. Resets the menus' selections; the first character of a message warms
  // the model's connection.
  void draftEdited(std::string text);
  // The draft changed from outside the input (a drop on the column, a sheet).
  void setDraft(std::string text);
  // The caret moved (a new @-word may need the index).
  void setCaret(std::size_t caret);
  std::size_t caret() const { return caret_; }
  // Takes the input's caret ahead of a text change it belongs to, without a refresh of its own.
  void followCaret(std::size_t caret) { caret_ = caret; }
  // The model's published state changed: a suggestion that arrives while the user types is dropped.
  void modelChanged();

  // Return (asIs false) and Alt+Return on a command line (asIs true: the line goes to the model as text).
  void send(bool asIs);
  // Ctrl+Return and the queued list's button: the queued messages and the draft, at once.
  void sendNow();
  // Empties the draft and forgets the per-draft state; the history search stays.
  void clearInput();

  // The input's callbacks. `key` answers through the key tables (composer_keys): the menus' highlight,
  // completion and closing, the history walk with the arrows and the deletion of a long paste's placeholder
  // or an image's mark as one unit.
  KeyAnswer key(InputKey key, const std::string& text, std::size_t caret);
  // ↑ in an empty input: the queued messages come back for editing.
  bool recall();
  // Tab, → or Escape in an empty input: takes or drops the suggestion.
  std::optional<std::string> suggestionKey(SuggestionKey key);
  bool sendAsIs();
  bool commandReturn();
  bool controlR();
  // Escape that no menu, suggestion or composition took: stops a running prompt, as the stop button does.
  bool escape();

  // The slash menu's hits; nothing while it is closed (the history search is open, Escape closed it for
  // this text, or nothing matches).
  std::optional<std::vector<SlashCommand>> slashHits() const;
  // The highlighted row, clamped to the hits.
  std::size_t slashSelected() const;
  // The draft becomes "/word " with the caret at its end; the space closes the menu.
  void completeSlash(SlashCommand command);
  // The @-menu: the index it matches against (the composer's), the word under the caret, its hits (nothing:
  // no menu; empty while the folder's index is being built), the highlighted row and the pick of a path,
  // the text and caret a pick of a path gives (nothing when no word is under the caret).
  void setAtIndex(AtIndexBuilder* index) { atIndex_ = index; }
  std::optional<at_files::Token> atToken() const;
  std::optional<std::vector<std::string>> atHits() const;
  bool atLoading() const;
  bool atPartial() const;
  std::size_t atSelected() const;
  void setAtSelected(std::size_t selected) { atSelected_ = selected; }
  void buildAtIndex();
  std::optional<at_files::Completion> completion(const std::string& path) const;

  // The history search bar's edits and its accepted text (the search closes).
  void searchChanged(HistorySearch search);
  void acceptSearch(std::string text);

  PastedTexts& pastes() { return pastes_; }
  HistoryCursor& cursor() { return cursor_; }
  std::optional<HistorySearch>& search() { return search_; }

 private:
  // The idle path of send: image mentions prepared, @-files attached, the message sent. `prefix` goes in
  // front of the message (the queued messages of Ctrl+Return).
  void sendIdle(const std::string& line, const std::string& raw, const std::string& root, const std::string& prefix);
  // sendIdle once the draft's image mentions are prepared (off the GUI thread); sends nothing when one fails.
  QCoro::Task<> sendWithMentions(std::string line, std::string raw, std::string root, std::string prefix,
                                 std::vector<at_files::ImageMention> mentions);
  // The last step of sendIdle: @-files attached, the message sent, the draft cleared when it still holds
  // what was sent.
  void sendPrepared(const std::string& line, const std::string& text, const std::string& root,
                    const std::string& prefix, const ImageAttachments& images, const std::string& sentDraft);
  // While a run goes on: refuses images and attachable @-files with a notice; true when the line may go.
  bool mayQueue(const std::string& line, const std::string& raw, const std::string& root);
  void notify() const;
  // A step of the slash menu's and the @-menu's tables over their hits; nothing: the key goes on to the next
  // table.
  std::optional<KeyAnswer> slashKey(composer_keys::Step step, const std::vector<SlashCommand>& hits,
                                    const std::string& text);
  std::optional<KeyAnswer> atKey(composer_keys::Step step, const std::vector<std::string>& hits,
                                 const std::string& text);
  KeyAnswer generalKey(composer_keys::Step step, const std::string& text, std::size_t caret);
  KeyAnswer historyKey(bool up, const std::string& text, std::size_t caret);
  KeyAnswer deleteToken(bool back, const std::string& text, std::size_t caret);

  ComposerModel& model_;
  ComposerDraft& draft_;
  // Held weakly by a send that waits for its images: gone with the controller.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // A send waits for its images; another send meanwhile does nothing.
  bool preparing_ = false;
  PastedTexts pastes_;
  HistoryCursor cursor_;
  std::optional<HistorySearch> search_;
  std::size_t caret_ = 0;
  std::size_t atSelected_ = 0;
  std::optional<std::string> atDismissed_;
  std::size_t slashSelected_ = 0;
  std::optional<std::string> slashDismissed_;
  std::optional<std::string> lastSuggestion_;
  AtIndexBuilder* atIndex_ = nullptr;
  SlashExecutor* slash_ = nullptr;
  // The last match, asked for several times per keystroke (the menu, its selection, the keys).
  struct AtMatch {
    std::string draft;
    std::size_t caret = 0;
    const void* index = nullptr;
    std::vector<std::string> hits;
  };
  mutable std::optional<AtMatch> atMatch_;
  mutable std::unique_ptr<at_files::Narrowing> atNarrowing_;
};

}  // namespace quv::app
