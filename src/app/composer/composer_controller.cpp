/*
 * Turns keys, edits and send requests from the message input into changes of the borrowed draft
 * and calls on the model. Edits go through draftEdited, which resets both menus' highlights and
 * calls notify so the view can read the state again. A send splits into slash command, shell line,
 * queued message or idle message; the idle one may first wait for mentioned images to be prepared.
 * Keys go to the slash menu, then the @-menu, then the general keys, and the answer tells the
 * input to pass, stop or replace its text. Carets and ranges count UTF-16 units, while the texts
 * themselves are kept as std::string.
 */
#include "app/composer/composer_controller.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/composer/at_index_builder.h"
#include "app/composer/composer_texts.h"
#include "app/composer/slash_executor.h"
#include "core/status/workflow_menu.h"
#include "core/composer/at_file_mentions.h"
#include "core/composer/at_files.h"
#include "core/composer/queue_preview.h"
#include "core/composer/shell_line.h"
#include "engine/base/text.h"

namespace quv::app {

namespace {

std::string trimmed(std::string_view text) {
  return std::string(text::trim(text, text::TrimSet::whitespacesAndNewlines));
}

// The text with each mention's UTF-16 range replaced by its mark, the last first so earlier ranges hold.
std::string withMarks(const std::string& raw, const std::vector<at_files::ImageMention>& mentions,
                      const std::vector<std::string>& marks) {
  std::u16string units = text::toUTF16(raw);
  for (std::size_t i = mentions.size(); i-- > 0;) {
    const auto& range = mentions[i].range;
    // A range that reaches past the end of the text is skipped, so its mention stays as typed.
    if (range.location + range.length > units.size()) continue;
    units.replace(range.location, range.length, text::toUTF16(marks[i]));
  }
  return text::fromUTF16(units);
}

// The highlight after ↑ or ↓ among n rows (n at least 1), wrapping at both ends.
std::size_t moved(composer_keys::Step step, std::size_t s, std::size_t n) {
  // With n = 3, previous from row 0 gives (0 + 3 - 1) % 3 = 2 and next from row 2 gives 3 % 3 = 0.
  // Adding n before subtracting keeps the unsigned value from wrapping below zero.
  return step == composer_keys::Step::previous ? (s + n - 1) % n : (s + 1) % n;
}

}  // namespace

// Starting from the model's present suggestion keeps the first modelChanged from taking it for a
// new one.
ComposerController::ComposerController(ComposerModel& model, ComposerDraft& draft)
    : model_(model), draft_(draft), lastSuggestion_(model.suggestion()) {}

bool ComposerController::hasText() const { return !text::isBlank(draft_.text); }

// The order matters: opening refuses everything, queueing is allowed even during a run, and a run
// that can't queue refuses before canSend is asked.
bool ComposerController::canSendMessage() const {
  if (model_.isOpening()) return false;
  if (model_.canQueue()) return true;
  if (model_.isRunning()) return false;
  return model_.canSend();
}

// A slash command counts even when a message could not go out, because send handles commands
// before it asks canSendMessage.
bool ComposerController::sendable() const {
  return hasText() && (canSendMessage() || slash_commands::parse(draft_.text).has_value());
}

std::string ComposerController::placeholder() const {
  // A suggestion takes precedence over the sign-in and model hints, but is not offered here during
  // a run.
  if (auto suggestion = model_.suggestion(); suggestion && !model_.isRunning()) {
    return *suggestion + std::string(composer_texts::suggestionTail);
  }
  if (!model_.signedIn()) return std::string(composer_texts::placeholderSignIn);
  if (!model_.hasModels()) return std::string(composer_texts::placeholderNoModels);
  if (model_.canQueue()) return std::string(composer_texts::placeholderRunning);
  return std::string(composer_texts::placeholderIdle);
}

void ComposerController::draftEdited(std::string text) {
  // Setting the same text again does nothing, so no highlight is reset and no notification goes
  // out.
  if (text == draft_.text) return;
  const bool started = draft_.text.empty() && !text.empty();
  draft_.text = std::move(text);
  atSelected_ = 0;
  slashSelected_ = 0;
  // Must follow the assignment above, since the @-token is looked up in draft_.text.
  buildAtIndex();
  // Only the step from an empty to a non-empty draft warms things up, not each keystroke. Slash
  // and shell lines are left out, as is typing during a run.
  if (started && !model_.isRunning() && !draft_.text.starts_with('/') && !shell_line::isShell(draft_.text)) {
    model_.warmWrapper();
    model_.preconnect();
  }
  notify();
}

void ComposerController::setDraft(std::string text) { draftEdited(std::move(text)); }

void ComposerController::modelChanged() {
  auto suggestion = model_.suggestion();
  if (suggestion == lastSuggestion_) return;
  lastSuggestion_ = suggestion;
  // A suggestion that arrives while something is already typed is dropped. The model is then read
  // again, so that this clearing is not seen as another change on the next call.
  if (suggestion && !draft_.text.empty()) {
    model_.clearSuggestion();
    lastSuggestion_ = model_.suggestion();
  }
}

// With asIs, a draft that parses as a slash command is sent as a message instead. Each early
// return leaves the draft as it was, so a refused line can be corrected and sent again.
void ComposerController::send(bool asIs) {
  if (!hasText()) return;
  const std::string line = trimmed(pastes_.expand(draft_.text));
  if (!asIs) {
    // The unexpanded draft decides whether this is a command, so pasted text alone can't turn a
    // draft into one. The expanded line then supplies the arguments, with the draft's own parse as
    // the fallback.
    if (auto fromDraft = slash_commands::parse(draft_.text)) {
      const auto input = slash_commands::parse(line).value_or(*fromDraft);
      runSlash(input, line);
      return;
    }
  }
  if (!canSendMessage()) return;
  // raw keeps the paste marks that line has expanded. Mentions are searched in raw, so an @-path
  // inside pasted text is not taken for one.
  const std::string raw = trimmed(draft_.text);
  if (auto command = shell_line::command(line)) {
    if (model_.isRunning()) {
      model_.setNotice(std::string(shell_line::waitForRun));
    } else if (command->empty()) {
      model_.setNotice(std::string(shell_line::usage));
    } else {
      model_.inputHistory().record(line);
      model_.runShell(*command);
      clearInput();
    }
    return;
  }
  const auto root = model_.selectedFolder();
  if (!root) return;
  // During a run the line is queued, which mayQueue refuses for images and attachable files.
  // Otherwise sendIdle takes it with no prefix.
  if (model_.isRunning()) {
    if (!mayQueue(line, raw, *root)) return;
    model_.enqueue(line);
    model_.inputHistory().record(line);
    clearInput();
    return;
  }
  sendIdle(line, raw, *root, {});
}

// The refusals come first and return with the draft untouched: an unknown command, one blocked
// while a run or compaction is going, then the executor's own. Only an accepted command enters the
// history.
void ComposerController::runSlash(const SlashInput& input, const std::string& line) {
  const SlashAction action = slash_commands::action(input);
  if (const auto* unknown = std::get_if<SlashAction::Unknown>(&action.value)) {
    model_.setNotice(slash_commands::unknown(unknown->text));
    return;
  }
  const bool busy = model_.isRunning() || model_.isCompacting();
  if (busy && slash_commands::blockedWhileRunning(action)) {
    model_.setNotice(slash_commands::whileRunning(input));
    return;
  }
  if (slash_ != nullptr) {
    if (auto refused = slash_->refusal(input, action)) {
      model_.setNotice(std::move(*refused));
      return;
    }
  }
  model_.inputHistory().record(line);
  // Clearing comes before performing, so a draft that is set while the command is carried out is
  // not wiped.
  clearInput();
  perform(action);
}

void ComposerController::perform(const SlashAction& action) {
  if (slash_ != nullptr) slash_->perform(action);
}

// With fill, the command is put in the draft for the user to complete: a path of "a" gives
// "/workflow a " with a trailing space. Otherwise it is handed to the executor to perform later,
// and the draft stays as it is.
void ComposerController::pickWorkflow(const std::string& path, bool fill) {
  if (slash_ != nullptr) slash_->model().hideWorkflowMenu();
  if (fill) {
    setDraft("/workflow " + path + " ");
    model_.setNotice(workflow_menu::fillNotice(path));
    return;
  }
  if (slash_ != nullptr) {
    slash_->performLater(slash_commands::action(SlashInput{SlashInput::Command{SlashCommand::workflow, path}}));
  }
}

// Sets a notice whenever it answers false, so callers simply return. Attached images are looked up
// in the expanded line, mentions in raw.
bool ComposerController::mayQueue(const std::string& line, const std::string& raw, const std::string& root) {
  if (!draft_.images.used(line).empty() || !at_files::imageMentions(raw, root).empty()) {
    model_.setNotice(std::string(ImageAttachments::notWhileRunning));
    return false;
  }
  const auto denied = [this](const std::string& path) { return model_.readDenied(path); };
  if (at_files::anyAttachable(raw, root, denied)) {
    model_.setNotice(std::string(composer_texts::atFileLater));
    return false;
  }
  return true;
}

void ComposerController::sendIdle(const std::string& line, const std::string& raw, const std::string& root,
                                  const std::string& prefix) {
  // While an earlier send still prepares its images, another one is ignored; otherwise the same
  // draft could go out twice.
  if (preparing_) return;
  auto mentions = at_files::imageMentions(raw, root);
  if (mentions.empty()) {
    // Passing the draft's own text as sentDraft makes the later comparison in sendPrepared hold,
    // so this direct path clears the input after a successful send.
    sendPrepared(line, raw, root, prefix, draft_.images, draft_.text);
    return;
  }
  sendWithMentions(line, raw, root, prefix, std::move(mentions));
}

// The parameters are taken by value because the caller's strings may be gone once the coroutine
// suspends.
QCoro::Task<> ComposerController::sendWithMentions(std::string line, std::string raw, std::string root,
                                                   std::string prefix, std::vector<at_files::ImageMention> mentions) {
  const std::weak_ptr<bool> alive = alive_;
  // Remembers the draft at the moment of sending, since the user can go on typing during the waits
  // below.
  const std::string sentDraft = draft_.text;
  preparing_ = true;
  std::vector<std::pair<PreparedImage, std::string>> prepared;
  for (const auto& mention : mentions) {
    const std::string url = at_files::imageURL(mention.path, root);
    std::optional<PreparedImage> image = co_await model_.prepareImage(url);
    // The controller may have been destroyed during the wait, so this check must come before any
    // member is touched.
    if (alive.expired()) co_return;
    // One image that can't be prepared cancels the whole send; the draft stays and sending is
    // possible again.
    if (!image) {
      preparing_ = false;
      co_return;
    }
    prepared.emplace_back(std::move(*image), std::filesystem::path(url).filename().string());
  }
  preparing_ = false;
  // The marks are added to a copy, so a send the model refuses leaves the draft's attachments
  // unchanged.
  ImageAttachments images = draft_.images;
  std::vector<std::string> marks;
  for (auto& [image, name] : prepared) marks.push_back(images.add(std::move(image), name));
  sendPrepared(line, withMarks(raw, mentions, marks), root, prefix, images, sentDraft);
}

void ComposerController::sendPrepared(const std::string& line, const std::string& text, const std::string& root,
                                      const std::string& prefix, const ImageAttachments& images,
                                      const std::string& sentDraft) {
  const auto denied = [this](const std::string& path) { return model_.readDenied(path); };
  // File mentions are resolved before the pastes are expanded, so only those outside pasted text
  // are attached.
  auto attached = at_files::attach(text, root, denied);
  std::string final = trimmed(pastes_.expand(text));
  if (!prefix.empty()) final = QueuePreview::merged({prefix}, final).value_or(final);
  model_.beginTiming("input.user_row");
  // On refusal nothing is recorded or cleared, and the notes about attached files are not shown.
  if (!model_.send(final, images.used(final), std::move(attached.blocks))) return;
  for (auto& note : attached.notes) model_.addNotice(std::move(note));
  // The history gets the line as typed, with pastes expanded but without the queued prefix or the
  // marks that replaced image mentions.
  model_.inputHistory().record(line);
  // What was typed while the images were prepared stays.
  if (draft_.text != sentDraft) return;
  // The images are cleared here because clearInput leaves them alone; they go before its
  // notification, so the view sees both changes together.
  draft_.images.clear();
  clearInput();
}

void ComposerController::sendNow() {
  // Commands take the ordinary path, so the checks in runSlash apply to them here too.
  if (slash_commands::parse(draft_.text)) {
    send(false);
    return;
  }
  const std::string text = pastes_.expand(draft_.text);
  if (!draft_.images.used(text).empty()) {
    if (!model_.isRunning()) {
      send(false);
    } else {
      model_.setNotice(std::string(ImageAttachments::notWhileRunning));
    }
    return;
  }
  const auto root = model_.selectedFolder();
  if (!model_.isRunning()) {
    // With no run, Ctrl+Return sends as Return does (mentions attached, the line kept in the history), with
    // any queued messages in front.
    if (!hasText() || !root || !canSendMessage()) {
      // Without text, a folder or permission to send, the model decides what can be done, and the
      // input is cleared only if it accepts.
      if (model_.sendNow(text)) clearInput();
      return;
    }
    const std::string line = trimmed(text);
    // A shell line goes through send, so it is run as a command and not merged behind queued
    // messages.
    if (shell_line::isShell(line)) {
      send(false);
      return;
    }
    const auto queued = QueuePreview::merged(model_.queued(), "");
    sendIdle(line, trimmed(draft_.text), *root, queued.value_or(""));
    return;
  }
  // In a run the same limits apply as for queueing: images and attachable files are refused with a
  // notice.
  if (root && hasText() && !mayQueue(trimmed(text), trimmed(draft_.text), *root)) return;
  if (model_.sendNow(text)) clearInput();
}

// Also forgets the paste contents, the place in the history and both menu dismissals, which belong
// to the old text. Attached images stay, so a slash or shell line does not discard them.
void ComposerController::clearInput() {
  draft_.text.clear();
  pastes_.clear();
  cursor_ = HistoryCursor{};
  atDismissed_.reset();
  slashDismissed_.reset();
  notify();
}

KeyAnswer ComposerController::key(InputKey key, const std::string& text, std::size_t caret) {
  // Stored first because atHits finds the @-token at this caret.
  caret_ = caret;
  using composer_keys::step;
  if (const auto hits = slashHits()) {
    // An empty answer means the menu has no use for the key, which then goes on to the next
    // handler; a pass ends the search and leaves the key to the input.
    if (auto answer = slashKey(step(composer_keys::slashMenu, key), *hits, text)) return std::move(*answer);
  }
  if (const auto hits = atHits()) {
    if (auto answer = atKey(step(composer_keys::atMenu, key), *hits, text)) return std::move(*answer);
  }
  return generalKey(step(composer_keys::general, key), text, caret);
}

KeyAnswer ComposerController::generalKey(composer_keys::Step step, const std::string& text, std::size_t caret) {
  using composer_keys::Step;
  switch (step) {
    case Step::deleteBack: return deleteToken(true, text, caret);
    case Step::deleteForward: return deleteToken(false, text, caret);
    case Step::historyBack: return historyKey(true, text, caret);
    case Step::historyForward: return historyKey(false, text, caret);
    default: return KeyAnswer::pass();
  }
}

std::optional<std::vector<SlashCommand>> ComposerController::slashHits() const {
  if (search_) return std::nullopt;
  // A dismissal holds only for the exact text it was made on, so the next edit can open the menu
  // again.
  if (slashDismissed_ && *slashDismissed_ == draft_.text) return std::nullopt;
  auto hits = slash_commands::matches(draft_.text);
  // No match is reported as nothing rather than an empty list, which lets slashSelected and
  // slashKey subtract 1 from the size without wrapping.
  if (hits.empty()) return std::nullopt;
  return hits;
}

std::size_t ComposerController::slashSelected() const {
  const auto hits = slashHits();
  if (!hits) return 0;
  return std::min(slashSelected_, hits->size() - 1);
}

void ComposerController::completeSlash(SlashCommand command) {
  std::string text = slash_command::name(command) + " ";
  // The caret is set before draftEdited, which uses it for the @-token and then notifies.
  caret_ = text::utf16Count(text);
  draftEdited(std::move(text));
}

void ComposerController::setCaret(std::size_t caret) {
  if (caret == caret_) return;
  caret_ = caret;
  // Moving the caret into an @-token needs the index just as typing one does.
  buildAtIndex();
  notify();
}

std::optional<at_files::Token> ComposerController::atToken() const {
  if (!model_.selectedFolder()) return std::nullopt;
  if (trimmed(draft_.text).starts_with('/') || shell_line::isShell(draft_.text)) return std::nullopt;
  if (atDismissed_ && *atDismissed_ == draft_.text) return std::nullopt;
  return at_files::token(draft_.text, static_cast<std::ptrdiff_t>(caret_));
}

// Nothing means the menu is closed; an empty list means it is open without rows, as while the
// index is missing or serves another folder. The last match is kept until draft, caret or index
// changes, so repeated calls do not search again.
std::optional<std::vector<std::string>> ComposerController::atHits() const {
  const auto token = atToken();
  if (!token) return std::nullopt;
  if (!atIndex_ || !atIndex_->serves(model_.selectedFolder())) return std::vector<std::string>{};
  const void* index = atIndex_->index().get();
  if (!atMatch_ || atMatch_->draft != draft_.text || atMatch_->caret != caret_ || atMatch_->index != index) {
    // Keystroke after keystroke, the match narrows what the previous queries found in the same index.
    if (!atNarrowing_ || atNarrowing_->index() != atIndex_->index()) {
      atNarrowing_ = std::make_unique<at_files::Narrowing>(atIndex_->index());
    }
    atMatch_ = AtMatch{draft_.text, caret_, index,
                       atNarrowing_->match(token->query, static_cast<std::ptrdiff_t>(at_files::menuMax))};
  }
  return atMatch_->hits;
}

bool ComposerController::atLoading() const { return !atIndex_ || !atIndex_->serves(model_.selectedFolder()); }

// The loading check must come first, as it guards the access to the index.
bool ComposerController::atPartial() const { return !atLoading() && atIndex_->index()->partial(); }

std::size_t ComposerController::atSelected() const {
  const auto hits = atHits();
  if (!hits || hits->empty()) return 0;
  return std::min(atSelected_, hits->size() - 1);
}

void ComposerController::buildAtIndex() {
  const auto folder = model_.selectedFolder();
  // The index is requested only once an @-token is at the caret, so ordinary typing does not start
  // a build.
  if (!atIndex_ || !folder || !atToken()) return;
  atIndex_->need(*folder);
}

std::optional<at_files::Completion> ComposerController::completion(const std::string& path) const {
  return at_files::complete(draft_.text, static_cast<std::ptrdiff_t>(caret_), path);
}

std::optional<KeyAnswer> ComposerController::atKey(composer_keys::Step step, const std::vector<std::string>& hits,
                                                   const std::string& text) {
  using composer_keys::Step;
  const std::size_t n = hits.size();
  // The stored highlight may exceed a list that has shrunk: 4 with two hits becomes 1.
  const std::size_t s = n == 0 ? 0 : std::min(atSelected_, n - 1);
  switch (step) {
    case Step::previous:
    case Step::next:
      // With no rows the arrows fall through to the general keys and can walk the history.
      if (n == 0) return std::nullopt;
      atSelected_ = moved(step, s, n);
      notify();
      return KeyAnswer::handled();
    case Step::complete: {
      if (n == 0) return KeyAnswer::pass();
      auto done = at_files::complete(text, static_cast<std::ptrdiff_t>(caret_), hits[s]);
      // The key is still consumed when the completion fails, so the input does not act on it.
      if (!done) return KeyAnswer::handled();
      atSelected_ = 0;
      // The new text is returned for the input to apply; the draft is not changed here.
      return KeyAnswer::edit(std::move(done->text), done->caret);
    }
    case Step::dismiss:
      atDismissed_ = text;
      notify();
      return KeyAnswer::handled();
    default:
      return std::nullopt;
  }
}

std::optional<KeyAnswer> ComposerController::slashKey(composer_keys::Step step, const std::vector<SlashCommand>& hits,
                                                      const std::string& text) {
  using composer_keys::Step;
  const std::size_t n = hits.size();
  const std::size_t s = std::min(slashSelected_, n - 1);
  switch (step) {
    case Step::previous:
    case Step::next:
      slashSelected_ = moved(step, s, n);
      notify();
      return KeyAnswer::handled();
    // Returning nothing for a complete command lets the key go past this menu.
    case Step::runOrComplete:
      // A complete command goes on to run; a partial word is completed first.
      if (slash_commands::isComplete(text)) return std::nullopt;
      [[fallthrough]];
    case Step::complete: {
      std::string done = slash_command::name(hits[s]) + " ";
      const std::size_t end = text::utf16Count(done);
      return KeyAnswer::edit(std::move(done), end);
    }
    case Step::dismiss:
      slashDismissed_ = text;
      notify();
      return KeyAnswer::handled();
    default:
      return std::nullopt;
  }
}

void ComposerController::searchChanged(HistorySearch search) {
  search_ = std::move(search);
  notify();
}

void ComposerController::acceptSearch(std::string text) {
  search_.reset();
  caret_ = text::utf16Count(text);
  // Marking the accepted text as dismissed in both menus keeps a recalled "/" or "@" line from
  // opening one.
  atDismissed_ = text;
  slashDismissed_ = text;
  // draftEdited returns silently on equal text, so the closed search has to be announced here.
  if (text == draft_.text) {
    notify();
    return;
  }
  draftEdited(std::move(text));
}

KeyAnswer ComposerController::historyKey(bool up, const std::string& text, std::size_t caret) {
  const std::u16string units = text::toUTF16(text);
  const std::size_t at = std::min(caret, units.size());
  const auto& entries = model_.inputHistory().entries();
  std::optional<std::string> recalled;
  if (up) {
    // An empty draft with messages waiting is the state recall() works on, so the key is left for
    // that.
    if (text.empty() && !model_.queued().empty()) return KeyAnswer::pass();
    // Up reaches the history only from the first line. In "ab\ncd", caret 4 has a line break
    // before it and moves normally; caret 1 recalls.
    if (units.substr(0, at).find(u'\n') != std::u16string::npos) return KeyAnswer::pass();
    recalled = cursor_.up(entries, text);
  } else {
    // Down does nothing special until Up has started a walk, and then only from the last line.
    if (!cursor_.walking()) return KeyAnswer::pass();
    if (units.substr(at).find(u'\n') != std::u16string::npos) return KeyAnswer::pass();
    recalled = cursor_.down(entries);
  }
  if (!recalled) return KeyAnswer::pass();
  // A recalled "/" or "@" line does not pop a menu open.
  atDismissed_ = *recalled;
  slashDismissed_ = *recalled;
  const std::size_t end = text::utf16Count(*recalled);
  return KeyAnswer::edit(std::move(*recalled), end);
}

KeyAnswer ComposerController::deleteToken(bool back, const std::string& text, std::size_t caret) {
  auto& images = draft_.images;
  const auto mark = [&](std::string_view token) -> const ImageAttachments::Item* {
    for (const auto& item : images.items()) {
      if (item.mark() == token) return &item;
    }
    return nullptr;
  };
  const auto known = [&](std::string_view token) { return pastes_.known(token) || mark(token) != nullptr; };
  // Only marks of known pastes or attached images are deleted as a whole; for anything else the
  // input deletes as usual.
  const auto range = PastedTexts::token(text, static_cast<std::ptrdiff_t>(caret), back, known);
  if (!range) return KeyAnswer::pass();
  std::u16string units = text::toUTF16(text);
  const std::string token = text::fromUTF16(units.substr(range->location, range->length));
  std::string before = text::fromUTF16(units.substr(0, range->location));
  units.erase(range->location, range->length);
  std::string remaining = text::fromUTF16(units);
  if (const auto* item = mark(token)) {
    // Removing the image deletes every copy of its mark, also those before the token: the caret goes where
    // the token began among what is left of the text before it. The second call finds the item gone and
    // only takes its marks out of the text.
    const std::int64_t number = item->number;
    before = images.remove(number, before);
    remaining = images.remove(number, remaining);
  }
  // The caret lands where the token began: a five-unit paste mark starting at 3 leaves it at 3.
  // The minimum keeps it inside the remaining text.
  const std::size_t caretAt = std::min(text::utf16Count(before), text::utf16Count(remaining));
  return KeyAnswer::edit(std::move(remaining), caretAt);
}

bool ComposerController::recall() {
  if (!draft_.text.empty() || model_.queued().empty()) return false;
  auto messages = model_.recallQueue();
  if (!messages) return false;
  draftEdited(std::move(*messages));
  return true;
}

// Nothing means the key was not used. Dismissing answers with an empty text and works during a
// run, whereas accepting does not.
std::optional<std::string> ComposerController::suggestionKey(SuggestionKey key) {
  if (!draft_.text.empty()) return std::nullopt;
  auto suggestion = model_.suggestion();
  if (!suggestion) return std::nullopt;
  if (key == SuggestionKey::dismiss) {
    model_.clearSuggestion();
    return std::string();
  }
  if (model_.isRunning()) return std::nullopt;
  draftEdited(*suggestion);
  return suggestion;
}

// Answers true for any slash draft, even if it can't be sent now, so the key is not handled a
// second way.
bool ComposerController::sendAsIs() {
  if (!slash_commands::parse(draft_.text)) return false;
  if (hasText() && canSendMessage()) send(true);
  return true;
}

bool ComposerController::commandReturn() {
  if (model_.canQueue() || (!model_.isRunning() && model_.canSend())) {
    sendNow();
    return true;
  }
  return false;
}

// Outside a run the key is not used and stays free for others.
bool ComposerController::escape() {
  if (!model_.isRunning()) return false;
  model_.stop();
  return true;
}

bool ComposerController::controlR() {
  // The search starts from the draft, which stays unchanged until acceptSearch replaces it.
  search_ = HistorySearch(draft_.text);
  notify();
  return true;
}

void ComposerController::notify() const {
  if (changed) changed();
}

}  // namespace quv::app
