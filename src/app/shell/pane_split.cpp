/*
 * Translates between stored visibility flags, the maximised pane and the splitter's sizes. Three
 * holder widgets are made once, and setPane swaps only what is inside them. apply goes from flags
 * to sizes; userMoved goes back from sizes to flags, in a posted check. widths_ remembers each
 * pane's last open width, so a pane collapsed to 0 can return as wide as it was.
 */
#include "app/shell/pane_split.h"

#include <QtWidgets/QVBoxLayout>

#include "app/model/runtime/main_thread.h"
#include "core/settings/app_preferences.h"

namespace quv::app {
namespace {

// Indexed by pane number. The chat has no flag, and shown answers for pane 0 before it would read
// a key.
constexpr std::array<std::string_view, 3> flagKeys{"", app_preferences::terminalVisibleKey,
                                                   app_preferences::browserVisibleKey};

}  // namespace

PaneSplit::PaneSplit(Preferences& preferences, PaneLayout& layout, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), preferences_(preferences), layout_(layout) {
  setObjectName(QStringLiteral("paneSplit"));
  setChildrenCollapsible(true);
  setHandleWidth(1);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  for (int i = 0; i < 3; ++i) {
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringList{"chatPane", "terminalPane", "browserPane"}[i]);
    holder->setMinimumWidth(minimumWidths[i]);
    auto* inner = new QVBoxLayout(holder);
    inner->setContentsMargins(0, 0, 0, 0);
    addWidget(holder);
    setStretchFactor(i, i == 0 ? 1 : 0);
  }
  // Laid out at the initial widths first, so that the sizes set now are the ones a first show starts from.
  resize(initialWidths[0] + initialWidths[1] + initialWidths[2] + 2 * handleWidth(), 520);
  // The panes add up to 1420, and two handles of 1 make the 1422 set above, so the initial widths
  // fit without being scaled.
  setSizes({initialWidths[0], initialWidths[1], initialWidths[2]});
  if (const auto stored = preferences_.store().text(stateKey)) {
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(*stored),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    // Text that is not valid base64 decodes to nothing, and restoreState refuses data it does not
    // recognise; both fall back to the initial widths.
    if (bytes.isEmpty() || !restoreState(bytes)) setSizes({initialWidths[0], initialWidths[1], initialWidths[2]});
  }
  const QList<int> now = sizes();
  for (int i = 0; i < 3; ++i) {
    // A pane restored as collapsed keeps its initial width here: sizes of 900, 0, 480 give 900,
    // 420, 480.
    if (now[i] > 0) widths_[i] = now[i];
  }
  connect(this, &QSplitter::splitterMoved, this, &PaneSplit::userMoved);
  connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
    if (key.toStdString() == flagKeys[1] || key.toStdString() == flagKeys[2]) apply();
  });
  connect(&layout_, &PaneLayout::changed, this, &PaneSplit::apply);
  apply();
}

void PaneSplit::setPane(int index, QWidget* content) {
  QWidget* holder = widget(index);
  QLayout* inner = holder->layout();
  while (QLayoutItem* item = inner->takeAt(0)) {
    // The old content is deleted at once, so setPane must not be called from code running inside
    // that content.
    delete item->widget();
    delete item;
  }
  if (content != nullptr) inner->addWidget(content);
}

QWidget* PaneSplit::pane(int index) const {
  QLayoutItem* item = widget(index)->layout()->itemAt(0);
  return item != nullptr ? item->widget() : nullptr;
}

bool PaneSplit::shown(int index) const {
  const auto maximized = layout_.maximized();
  // With the terminal maximised, the chat and the browser are hidden, and the terminal still needs
  // its own flag to be on.
  if (index == 0) return !maximized;
  const auto own = index == 1 ? PaneLayout::Pane::terminal : PaneLayout::Pane::browser;
  if (maximized && *maximized != own) return false;
  return preferences_.store().boolean(flagKeys[index]).value_or(false);
}

void PaneSplit::apply() {
  // Must come before setSizes: a pane that may not collapse gets its minimum width when asked for
  // 0.
  setCollapsible(0, layout_.maximized().has_value());
  setCollapsible(1, true);
  setCollapsible(2, true);
  QList<int> now = sizes();
  QList<int> wanted = now;
  for (int i = 0; i < 3; ++i) {
    if (now[i] > 0) widths_[i] = now[i];
    // A terminal hidden at 300 stores 300 and is asked for 0; when shown again its size is 0, so
    // it is asked for the stored 300.
    wanted[i] = shown(i) ? (now[i] > 0 ? now[i] : widths_[i]) : 0;
  }
  if (wanted != now) setSizes(wanted);
}

void PaneSplit::userMoved() {
  save();
  // A drag reports many moves; each one is saved, but one queued check serves them all.
  if (checkQueued_) return;
  checkQueued_ = true;
  // Read when it runs: a maximise that collapsed the panes meanwhile writes no flag.
  postToMain(this, [this] {
    checkQueued_ = false;
    if (layout_.maximized()) return;
    const QList<int> now = sizes();
    for (int i = 1; i < 3; ++i) {
      const bool open = now[i] > 0;
      if (open) widths_[i] = now[i];
      // Written only when it differs, since a changed flag comes back through Preferences and runs
      // apply.
      if (preferences_.store().boolean(flagKeys[i]).value_or(false) != open) {
        preferences_.setBoolean(flagKeys[i], open);
      }
    }
  });
}

void PaneSplit::save() { preferences_.setText(stateKey, saveState().toBase64().toStdString()); }

}  // namespace quv::app
