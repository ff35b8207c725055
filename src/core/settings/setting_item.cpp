/*
 * Builds the settings catalogue once and hands out views of it. build() makes the full list, all()
 * keeps it for the life of the program, and the named accessors pick items out of it by their
 * Index position. update() and general() split the same list into two sets with no key in common,
 * each holding its own copies. Nothing here reads or writes a settings file; an item only says
 * which key it edits, with what kind of editor and what default.
 */
#include "core/settings/setting_item.h"

#include "core/settings/quv_strings.h"
#include "engine/foundation/reasoning.h"

namespace quv {

namespace {

// Positions in the catalogue.
enum Index : std::size_t {
  // The numbering starts at 0 and must follow the order of the entries in build():
  // compactThresholdItem is 2, so it names the third entry, "autoCompact.threshold". An entry
  // added, removed or moved there needs the same change here, or the accessors after that point
  // return a neighbouring item.
  startModeItem,
  autoCompactItem,
  compactThresholdItem,
  compactTokensItem,
  classifierModelItem,
  bypassAcceptedItem,
  autoMemoryItem,
  goalTokenBudgetItem,
  goalVerifierModelItem,
  maxTurnsItem,
  thinkingItem,
  thinkingModeItem,
  thinkingEffortItem,
  autoUpdateDownloadItem,
  autoUpdateInstallItem,
  updateNoticeItem,
  promptSuggestionItem,
  awaySummaryItem,
  sessionRemoteItem,
};

// The first choice has the empty value, which is also the default. SettingRow::writeText turns an
// empty value into "no value", so picking that entry removes the key instead of storing an empty
// string. The engine's effort names follow, each serving as both stored value and label.
SettingItem::Choice effortChoices() {
  SettingItem::Choice choice{{{"", "모델 기본"}}, ""};
  for (std::string_view effort : Reasoning::efforts) choice.choices.push_back({std::string(effort), std::string(effort)});
  return choice;
}

// Runs inside the initialisation of the static list in all(), so it must not call all() or a named
// accessor: that would re-enter an initialisation still in progress. The order of the entries is
// both the catalogue order and the Index order.
std::vector<SettingItem> build() {
  using Item = SettingItem;
  // The language is fixed to "ko" to match the literal texts around it. The strings are looked up
  // once, when the catalogue is built, and stay as they are afterwards.
  const auto message = [](std::string_view key) { return QuvStrings::t(key, {}, "ko"); };
  return {
      {{"permissionMode"},
       "새 세션 권한 모드",
       "새 세션을 시작할 때의 권한 모드입니다. 세션 중에는 도구 막대에서 바꿉니다. yolo mode는 설정으로 정할 수 "
       "없습니다",
       Item::StartMode{}},
      {{"autoCompact", "enabled"},
       "자동 압축",
       "대화가 압축 시점에 이르면 자동으로 압축합니다. 꺼도 대화 압축 메뉴는 됩니다",
       Item::Bool{true}},
      {{"autoCompact", "threshold"}, "자동 압축 시점", "컨텍스트의 몇 %에서 압축할지 정합니다", Item::Share{0.85}},
      {{"autoCompact", "tokens"},
       "자동 압축 토큰 수",
       "이 토큰 수에서 압축합니다. 위 비율보다 작을 때만 씁니다. 비우면 쓰지 않습니다",
       Item::Tokens{}},
      {{"auto_permission", "model"},
       "auto 분류 모델",
       "auto mode에서 규칙이 정하지 못한 호출을 판단할 모델입니다. 고르지 않으면 세션의 모델을 씁니다",
       Item::Model{}},
      {{"bypassPermissionsAccepted"},
       "yolo mode 확인 생략",
       "yolo mode로 바꿀 때 묻지 않습니다. 확인 창의 \"다음부터 묻지 않기\"가 켭니다. 사용자 설정에서만 쓰입니다",
       Item::Bool{false}},
      {{"auto_memory", "enabled"},
       "자동 메모리",
       "실행이 끝날 때마다 세션 요약을 이 폴더의 메모리에 쓰고, 새 세션 첫 메시지에 최근 세션 목록을 붙입니다",
       Item::Bool{true}},
      {{"goal", "tokenBudget"},
       "목표 토큰 예산",
       "목표 하나가 쓸 토큰(실행과 검증 합계)입니다. 다 쓰면 인계 요약을 한 번 받고 멈춥니다. 비우면 3천만입니다",
       Item::Tokens{}},
      {{"goal", "verifierModel"},
       "목표 검증 모델",
       "목표를 이뤘는지 판단할 모델입니다. 고르지 않으면 세션의 모델을 씁니다",
       Item::Model{}},
      {{"maxTurns"},
       "질문당 턴 상한",
       "질문 하나에 모델을 부르는 수의 상한입니다(목표의 자율 턴 포함). 이르면 \"턴 한도\"로 끝납니다. 비우면 "
       "없습니다. 하위 에이전트에는 적용되지 않습니다(하위 실행은 기본 100턴이고 settings.json의 agents.maxTurns로 "
       "바꿉니다)",
       Item::Tokens{}},
      {{"ui", "thinking"},
       "생각 과정 펼침",
       "생각 과정을 접어(걸린 시간 한 줄) 보일지 펼쳐 보일지 정합니다. 펼침이면 도구 결과도 모두 펼칩니다. Ctrl+O는 "
       "이번 실행에서만 바꿉니다",
       Item::Choice{{{"collapsed", "접힘"}, {"expanded", "펼침"}}, "collapsed"}},
      {{"thinking", "enabled"},
       "생각 모드",
       "모델이 답하기 전에 생각합니다. 끄면 빨라지지만 어려운 작업의 답이 나빠질 수 있습니다(Ollama·OpenAI 호환 "
       "모델)",
       Item::Bool{true}},
      {{"thinking", "effort"},
       "생각 수준",
       "생각을 얼마나 할지 정합니다. 모델에 따라 효과가 없을 수 있고, 생각 모드가 꺼져 있으면 쓰지 않습니다",
       effortChoices()},
      {{"ui", "autoUpdateDownload"},
       message("common.update.autoDownload"),
       message("desktop.mac.settings.autoDownload.detail"),
       Item::Bool{true}},
      {{"ui", "autoUpdateInstall"},
       message("common.update.autoInstall"),
       message("desktop.mac.settings.autoInstall.detail"),
       Item::Bool{false}},
      {{"ui", "updateNotice"},
       message("common.update.notify"),
       message("desktop.mac.settings.notify.detail"),
       Item::Bool{true}},
      {{"ui", "promptSuggestion"},
       "다음 질문 제안",
       "답변이 끝나면 다음에 입력할 만한 질문을 빈 입력창에 흐리게 보여 줍니다(Tab·→로 채움). 같은 모델을 한 번 더 "
       "부르고 그 토큰도 사용량에 더합니다",
       Item::Bool{true}},
      {{"ui", "awaySummary"},
       "자리 비움 요약",
       "앱을 3분 넘게 떠났다 돌아오면 세션이 어디까지 왔는지 한 줄로 알려 줍니다(/recap은 언제든). 같은 모델을 한 번 "
       "더 부르고 그 토큰도 사용량에 더합니다. QUV_AWAY_SUMMARY=0이면 끕니다",
       Item::Bool{true}},
      {{"session_remote"},
       message("desktop.settings.sessionRemoteLabel"),
       message("desktop.settings.sessionRemoteDetail"),
       Item::Bool{false}},
  };
}

}  // namespace

// The dot is added only before a second or later name, so {"maxTurns"} gives "maxTurns" and an
// empty key gives an empty string.
std::string SettingItem::id() const {
  std::string joined;
  for (const std::string& name : key) {
    if (!joined.empty()) joined += '.';
    joined += name;
  }
  return joined;
}

const std::vector<SettingItem>& SettingItem::all() {
  // A function-local static is initialised once even when several threads arrive together, and the
  // vector is const, so references to its items stay valid until the program's statics are
  // destroyed.
  static const std::vector<SettingItem> items = build();
  return items;
}

const std::vector<SettingItem>& SettingItem::update() {
  // These are copies of the catalogue items, so their addresses differ from those in all().
  // Compare items by key or value, not by pointer.
  static const std::vector<SettingItem> items{all()[autoUpdateDownloadItem], all()[autoUpdateInstallItem],
                                              all()[updateNoticeItem]};
  return items;
}

const std::vector<SettingItem>& SettingItem::general() {
  // Filters by key against update(), so an item added to that list leaves this one without a
  // further edit. Catalogue order is kept: 19 items less the 3 update items leaves 16.
  static const std::vector<SettingItem> items = [] {
    std::vector<SettingItem> kept;
    for (const SettingItem& item : all()) {
      bool inUpdate = false;
      for (const SettingItem& other : update()) inUpdate = inUpdate || other.key == item.key;
      if (!inUpdate) kept.push_back(item);
    }
    return kept;
  }();
  return items;
}

std::vector<SettingItem> SettingItem::update(const std::optional<AppVersion>& version) {
  // An unknown version counts as a release build and gets the notice alone. The result is a fresh
  // vector the caller owns, unlike the shared lists above.
  if (version && version->isDev()) return update();
  return {updateNotice()};
}

// The accessors index without a bounds check and rely on Index matching build(). Each returns a
// reference into all(), so it can be kept without copying.
const SettingItem& SettingItem::startMode() { return all()[startModeItem]; }
const SettingItem& SettingItem::autoCompact() { return all()[autoCompactItem]; }
const SettingItem& SettingItem::compactThreshold() { return all()[compactThresholdItem]; }
const SettingItem& SettingItem::compactTokens() { return all()[compactTokensItem]; }
const SettingItem& SettingItem::classifierModel() { return all()[classifierModelItem]; }
const SettingItem& SettingItem::bypassAccepted() { return all()[bypassAcceptedItem]; }
const SettingItem& SettingItem::autoMemory() { return all()[autoMemoryItem]; }
const SettingItem& SettingItem::goalTokenBudget() { return all()[goalTokenBudgetItem]; }
const SettingItem& SettingItem::goalVerifierModel() { return all()[goalVerifierModelItem]; }
const SettingItem& SettingItem::maxTurns() { return all()[maxTurnsItem]; }
const SettingItem& SettingItem::thinking() { return all()[thinkingItem]; }
const SettingItem& SettingItem::thinkingMode() { return all()[thinkingModeItem]; }
const SettingItem& SettingItem::thinkingEffort() { return all()[thinkingEffortItem]; }
const SettingItem& SettingItem::autoUpdateDownload() { return all()[autoUpdateDownloadItem]; }
const SettingItem& SettingItem::autoUpdateInstall() { return all()[autoUpdateInstallItem]; }
const SettingItem& SettingItem::updateNotice() { return all()[updateNoticeItem]; }
const SettingItem& SettingItem::promptSuggestion() { return all()[promptSuggestionItem]; }
const SettingItem& SettingItem::awaySummary() { return all()[awaySummaryItem]; }
const SettingItem& SettingItem::sessionRemote() { return all()[sessionRemoteItem]; }

}  // namespace quv
