/*
 * Draws one of three fixed Markdown texts in an AnswerView, coloured from the current appearance.
 * The constructor sets the palette and the width before the text, and for the copied state then
 * clicks a real copy button. The view is handed the window's opener and timers, and the timers run
 * on the window's clock, so all three have to outlive the view; the destructor sees to that.
 */
#include "answer_window.h"

#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/style/quv_colors.h"

namespace quv::scenarios {

namespace {

constexpr const char* kAnswer =
    "# 설정 파일 읽기\n\n"
    "로더는 **`settings.json`** 을 읽고, 없으면 *기본값* 을 씁니다. 자세한 내용은 [문서](https://example.com/docs) "
    "와 <mailto:dev@example.com> 를 보세요; [이 링크](file:///etc/passwd) 는 열리지 않습니다.\n\n"
    "## 순서\n\n"
    "1. 사용자 파일\n"
    "   - 프로젝트 파일\n"
    "     - 로컬 파일 — a long item that wraps onto a second line so the hanging indent shows under its text\n"
    "2. 관리 설정\n\n"
    "> 인용 안의 목록과 코드:\n"
    "> - 항목 하나\n"
    "> ```sh\n"
    "> quv --check\n"
    "> ```\n\n"
    "```cpp\n"
    "auto settings = load(\"settings.json\");\n"
    "if (!settings) return fallback();\n"
    "```\n\n"
    "| 키 | 종류 | 기본값 |\n"
    "|:---|:---:|---:|\n"
    "| `model` | 문자열 | sonnet |\n"
    "| `maxTurns` | 숫자 | 40 |\n\n"
    "---\n\n"
    "### 끝\n";

// The fence has to stay unclosed: with closing marks the text would no longer end inside a code
// block.
constexpr const char* kStreaming =
    "파일을 고쳤습니다:\n\n"
    "```python\n"
    "def load(path):\n"
    "    with open(path) as f:\n"
    "        return json.load(f)\n"
    "\n"
    "def save(path, value):\n"
    "    with open(path, \"w\") as f:\n";

constexpr const char* kHangulCode =
    "합계를 구하는 함수입니다:\n\n"
    "```python\n"
    "def total(items):\n"
    "    # 합계 x\n"
    "    return sum(items)  # 끝\n"
    "    # 빈 목록이면 0을 돌려줍니다\n"
    "```\n";

}  // namespace

// timers_ is built on clock_, so the class must go on declaring clock_ first.
AnswerWindow::AnswerWindow(app::ViewEnv& view, State state, QWidget* parent)
    : QWidget(parent), timers_(std::make_unique<app::MainTimers>(clock_)) {
  const app::Appearance& look = *view.appearance;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, look.resolve(app::QuvColors::paper));
  palette.setColor(QPalette::Base, look.resolve(app::QuvColors::paper));
  palette.setColor(QPalette::Text, look.resolve(app::QuvColors::ink));
  palette.setColor(QPalette::WindowText, look.resolve(app::QuvColors::ink));
  palette.setColor(QPalette::ButtonText, look.resolve(app::QuvColors::ink));
  palette.setColor(QPalette::Link, look.resolve(app::QuvColors::accent));
  setPalette(palette);
  // A plain QWidget inside another paints no background of its own unless this is on.
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  auto* answer = new app::AnswerView({opener_, *timers_, *view.icons}, this);
  answer->setPalette(palette);
  answer->setFixedWidth(688);
  column->addWidget(answer);
  // The layout has not run yet, so this gives the view its real width before the text arrives.
  answer->resize(688, 400);
  if (state == State::streaming) {
    answer->setAnswer(kStreaming, true);
  } else if (state == State::hangulCode) {
    answer->setAnswer(kHangulCode, false);
  } else {
    answer->setAnswer(kAnswer, false);
  }
  if (state == State::copied) {
    for (std::size_t i = 0; i < answer->blocks().size(); ++i) {
      // copyButton gives null for a block without one, so the click lands on the first block that
      // has a button, and only there.
      if (QToolButton* button = answer->copyButton(i)) {
        button->click();
        break;
      }
    }
  }
}

// Members are destroyed before QWidget deletes its children, so without this the view would
// outlive the timers, clock and opener it uses.
AnswerWindow::~AnswerWindow() {
  // The view's reset timers go before the timer service.
  qDeleteAll(findChildren<app::AnswerView*>(Qt::FindDirectChildrenOnly));
}

}  // namespace quv::scenarios
