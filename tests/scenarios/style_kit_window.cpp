/*
 * Lays out the style kit's controls side by side for one drawing, and the fonts page in a second
 * window. Both windows own a style made from the view's appearance and apply it to their buttons
 * as the last step, once the widget tree is complete.
 */
#include "style_kit_window.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/settings/font_section.h"
#include "app/shell/session_state_icon.h"
#include "app/style/quv_button.h"
#include "app/style/quv_colors.h"
#include "app/style/quv_mark.h"

namespace quv::scenarios {

namespace {

// The search is recursive but covers only buttons that exist at the time of the call. setStyle()
// does not take ownership, which is why each window keeps its style in a member.
void styleButtons(QWidget& window, QStyle& style) {
  for (auto* button : window.findChildren<app::QuvButton*>()) button->setStyle(&style);
}

}  // namespace

StyleKitWindow::StyleKitWindow(app::ViewEnv& view, QWidget* parent)
    : QWidget(parent), style_(std::make_unique<app::QuvStyle>(*view.appearance)) {
  // A plain widget does not paint its own background by default; this makes it fill with the
  // palette's window colour, resolved once here.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, view.appearance->resolve(app::QuvColors::surface));
  setPalette(palette);

  auto* row = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  row->addLayout(left);

  auto* buttons = new QGridLayout;
  const char* states[] = {"normal", "pressed", "disabled", "disabled, pressed"};
  // Row 0 and column 0 hold the labels, so every button sits one row and one column further on.
  for (int column = 0; column < 4; ++column) buttons->addWidget(new QLabel(QString::fromLatin1(states[column])), 0, column + 1);
  struct Kind {
    const char* name;
    app::QuvButton::Kind kind;
    app::QuvButton::Size size;
  };
  const Kind kinds[] = {
      {"primary", app::QuvButton::Kind::primary, app::QuvButton::Size::regular},
      {"primary large", app::QuvButton::Kind::primary, app::QuvButton::Size::large},
      {"outline", app::QuvButton::Kind::outline, app::QuvButton::Size::regular},
      {"outline large", app::QuvButton::Kind::outline, app::QuvButton::Size::large},
  };
  // The literal 4 in these loops has to match the lengths of states and kinds; an entry added to
  // either array is not shown until its bound is raised.
  for (int line = 0; line < 4; ++line) {
    buttons->addWidget(new QLabel(QString::fromLatin1(kinds[line].name)), line + 1, 0);
    for (int column = 0; column < 4; ++column) {
      auto* button = new app::QuvButton(QStringLiteral("새 세션 시작"), kinds[line].kind, kinds[line].size);
      button->setDown(column == 1 || column == 3);
      button->setEnabled(column < 2);
      buttons->addWidget(button, line + 1, column + 1, Qt::AlignLeft);
    }
  }
  // The labels and buttons have no parent until now. Joining the grid to a layout already
  // installed on the window reparents them to it, which is also what lets styleButtons() find
  // them.
  left->addLayout(buttons);

  auto* icons = new QHBoxLayout;
  struct State {
    const char* name;
    app::RowState state;
  };
  const State rowStates[] = {{"closed", app::RowState::closed},
                             {"open", app::RowState::open},
                             {"running", app::RowState::running},
                             {"waiting", app::RowState::waiting}};
  for (const auto& state : rowStates) {
    auto* icon = new app::SessionStateIcon(state.state, *view.appearance, *view.icons);
    // The icon gets the body font explicitly instead of the one it would inherit from the window.
    icon->setFont(view.fonts.font(app::TextStyle::body));
    icons->addWidget(icon);
    icons->addWidget(new QLabel(QString::fromLatin1(state.name)));
    icons->addSpacing(16);
  }
  icons->addStretch();
  left->addLayout(icons);

  auto* marks = new QHBoxLayout;
  marks->addWidget(new app::QuvMark(44), 0, Qt::AlignTop);
  marks->addWidget(new app::QuvMark(72), 0, Qt::AlignTop);
  auto* title = new app::QuvTitle(
      *view.appearance, 72,
      QStringLiteral("에이전트와 함께 코드를 쓰는 작업대입니다. A workbench where agents write code with you."));
  // The fixed width holds the long two-language sentence to 220 pixels beside the marks, where it
  // would otherwise widen the left column.
  title->setFixedWidth(220);
  marks->addWidget(title, 0, Qt::AlignTop);
  marks->addStretch();
  left->addLayout(marks);
  left->addStretch();

  // The large mark goes into the outer row, so its height does not push the left column's groups
  // apart; the stretch there takes up the difference.
  row->addWidget(new app::QuvMark(880), 0, Qt::AlignTop);
  styleButtons(*this, *style_);
}

FontsPageWindow::FontsPageWindow(app::ViewEnv& view, app::Preferences& preferences, QWidget* parent)
    : QWidget(parent), style_(std::make_unique<app::QuvStyle>(*view.appearance)) {
  // The family and size are stored before the page is built, so it opens on them. They go into the
  // caller's preferences and stay there after the window is gone.
  preferences.setText(font_preferences::familyKey(font_preferences::Area::terminal), "Gone Mono");
  preferences.setNumber(font_preferences::sizeKey(font_preferences::Area::terminal), 14);
  auto* column = new QVBoxLayout(this);
  column->addWidget(new app::FontSettings(preferences, *view.appearance, *view.icons));
  styleButtons(*this, *style_);
}

}  // namespace quv::scenarios
