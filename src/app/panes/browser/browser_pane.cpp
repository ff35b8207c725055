/*
 * Builds the pane's widgets once and then redraws them from the page. Clicks and typing are passed
 * on to the page, and its changed() signal brings control back to refresh(), which copies the
 * page's state into the buttons, the address field, the placeholder and the failure line. Because
 * the page can be destroyed before the pane, the handlers test page_ before they use it.
 */
#include "app/panes/browser/browser_pane.h"

#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include <utility>

#include "app/controls/scheme_bindings.h"
#include "app/model/runtime/opener.h"
#include "app/panes/browser/web_view_host.h"
#include "app/panes/browser_texts.h"
#include "app/panes/terminal_pane_parts.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace parts = terminal_pane_parts;

namespace {

const ColorPair& placeholderBackground() {
  // A function-local static, so the pair is made on the first call and the returned reference
  // stays valid afterwards.
  static const ColorPair pair = QuvColors::dynamic(0xFAFBFC, 0x0F1215);
  return pair;
}

const ColorPair& failureColour() {
  static const ColorPair pair = QuvColors::dynamic(0x8A5A12, 0xD4A95E);
  return pair;
}

// The placeholder over the empty web view, on an opaque background that hides it.
class Placeholder final : public QWidget {
 public:
  // Keeps a reference to `view`, which must therefore outlive the widget. The appearance
  // connection ends by itself when the placeholder is destroyed.
  Placeholder(const ViewEnv& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("browserPlaceholder"));
    // Without this Qt would not fill the child widget with its palette's Window colour, and the
    // web view would show through.
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch();
    globe_ = new QLabel(this);
    globe_->setObjectName(QStringLiteral("placeholderGlobe"));
    column->addWidget(globe_, 0, Qt::AlignHCenter);
    title_ = new QLabel(parts::text(browser_texts::placeholderTitle), this);
    title_->setObjectName(QStringLiteral("placeholderTitle"));
    title_->setFont(view.fonts.font(TextStyle::callout));
    title_->setAlignment(Qt::AlignHCenter);
    column->addWidget(title_);
    note_ = new QLabel(parts::text(browser_texts::placeholderNote), this);
    note_->setObjectName(QStringLiteral("placeholderNote"));
    note_->setFont(view.fonts.font(TextStyle::caption));
    note_->setAlignment(Qt::AlignHCenter);
    note_->setWordWrap(true);
    column->addWidget(note_);
    column->addStretch();
    parts::setSymbol(globe_, view_, "globe", 32, QuvColors::secondary);
    followTextColour(note_, *view.appearance, QuvColors::secondary);
    paintBackground();
    connect(view.appearance.get(), &Appearance::schemeChanged, this, &Placeholder::paintBackground);
  }

  void paintBackground() {
    QPalette palette = this->palette();
    // resolve() gives one plain colour for the scheme in force, so this has to run again after
    // each schemeChanged().
    palette.setColor(QPalette::Window, view_.appearance->resolve(placeholderBackground()));
    setPalette(palette);
  }

 private:
  const ViewEnv& view_;
  QLabel* globe_;
  QLabel* title_;
  QLabel* note_;
};

}  // namespace

// The page and its view already exist, and the page may be loading or hold a failure. The
// constructor therefore builds the widgets in a neutral state, connects them, and lets a final
// refresh() bring them in line with the page.
BrowserPane::BrowserPane(SessionMeta session, browser::BrowserPage& page, QWidget* parking, ViewEnv& view,
                         PaneLayout& layout, Opener* opener, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), page_(&page), view_(view), opener_(opener) {
  setObjectName(QStringLiteral("BrowserPane"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("browserToolRow"));
  auto* tools = new QHBoxLayout(row);
  tools->setSpacing(6);
  tools->setContentsMargins(8, 6, 8, 6);
  back_ = parts::iconButton(row, "browserBack");
  parts::setIconButton(back_, view, "chevron.left", browser_texts::back, browser_texts::back);
  forward_ = parts::iconButton(row, "browserForward");
  parts::setIconButton(forward_, view, "chevron.right", browser_texts::forward, browser_texts::forward);
  reload_ = parts::iconButton(row, "browserReload");
  parts::setIconButton(reload_, view, "arrow.clockwise", browser_texts::reload, browser_texts::reload);
  address_ = new QLineEdit(row);
  address_->setObjectName(QStringLiteral("browserAddress"));
  address_->setPlaceholderText(parts::text(browser_texts::addressPlaceholder));
  address_->setClearButtonEnabled(false);
  open_ = parts::iconButton(row, "browserOpenOutside");
  parts::setIconButton(open_, view, "safari", browser_texts::openOutside, browser_texts::openOutside);
  maximize_ = new MaximizeButton(layout, PaneLayout::Pane::browser, *view.icons, row);
  for (QWidget* widget : std::initializer_list<QWidget*>{back_, forward_, reload_}) tools->addWidget(widget);
  // The only widget in the row with a stretch factor, so the address field takes the width the
  // buttons leave.
  tools->addWidget(address_, 1);
  tools->addWidget(open_);
  tools->addWidget(maximize_);
  column->addWidget(row);
  column->addWidget(parts::divider(this));

  auto* area = new QWidget(this);
  area->setObjectName(QStringLiteral("browserPageArea"));
  auto* stack = new QStackedLayout(area);
  // StackAll keeps both widgets visible and only raises the current one, so the web view stays
  // shown beneath the placeholder instead of being hidden by the stack.
  stack->setStackingMode(QStackedLayout::StackAll);
  // The view still belongs to the page; the host gets it along with the parking widget, where
  // views wait while no pane shows them.
  host_ = new WebViewHost(page.view(), parking, area);
  placeholder_ = new Placeholder(view, area);
  stack->addWidget(host_);
  stack->addWidget(placeholder_);
  // The first widget added became the current one, so the placeholder has to be raised explicitly.
  stack->setCurrentWidget(placeholder_);
  column->addWidget(area, 1);

  failureLine_ = new QWidget(this);
  failureLine_->setObjectName(QStringLiteral("browserFailure"));
  auto* failureColumn = new QVBoxLayout(failureLine_);
  failureColumn->setContentsMargins(0, 0, 0, 0);
  failureColumn->setSpacing(0);
  failureColumn->addWidget(parts::divider(failureLine_));
  auto* failureRow = new QHBoxLayout;
  failureRow->setContentsMargins(8, 4, 8, 4);
  failureRow->setSpacing(4);
  auto* warning = new QLabel(failureLine_);
  parts::setSymbol(warning, view, "exclamationmark.triangle", 12, failureColour());
  failureText_ = new QLabel(failureLine_);
  failureText_->setObjectName(QStringLiteral("browserFailureText"));
  failureText_->setFont(view.fonts.font(TextStyle::caption));
  failureText_->setWordWrap(true);
  // Lets the user select the message with the mouse, for example to copy the engine's error code.
  failureText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  followTextColour(failureText_, *view.appearance, failureColour());
  failureRow->addWidget(warning, 0, Qt::AlignTop);
  failureRow->addWidget(failureText_, 1);
  failureColumn->addLayout(failureRow);
  column->addWidget(failureLine_);

  connect(back_, &QToolButton::clicked, this, [this] {
    if (page_) page_->back();
  });
  connect(forward_, &QToolButton::clicked, this, [this] {
    if (page_) page_->forward();
  });
  connect(reload_, &QToolButton::clicked, this, &BrowserPane::reloadOrStop);
  connect(open_, &QToolButton::clicked, this, &BrowserPane::openOutside);
  // textEdited comes only from the user's edits, not from setText(), so the update in refresh()
  // does not come back here as typing.
  connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (page_) page_->setAddress(text);
  });
  connect(address_, &QLineEdit::returnPressed, this, [this] {
    if (page_) page_->go(address_->text());
  });
  // The pane is the receiver, so Qt drops the connection when either the page or the pane is
  // destroyed.
  connect(&page, &browser::BrowserPage::changed, this, &BrowserPane::refresh);
  refresh();
}

// Reads everything afresh and does not depend on what changed, so it may run any number of times.
// It needs all the widgets, which is why the constructor calls it last.
void BrowserPane::refresh() {
  if (!page_) return;
  const browser::BrowserPage& page = *page_;
  back_->setEnabled(page.canGoBack());
  forward_->setEnabled(page.canGoForward());
  reload_->setEnabled(page.url().has_value());
  open_->setEnabled(page.url().has_value());
  // Each typed character returns here through setAddress() and changed(). The texts are then equal
  // and setText() is skipped; otherwise it would move the cursor to the end while the user edits
  // in the middle.
  if (address_->text() != page.address()) address_->setText(page.address());
  // changed() also fires for typing and titles, so the icon is set only when the loading state
  // flips. loadingShown_ starts false, matching the arrow set in the constructor; a page already
  // loading gets "xmark" on the first refresh.
  if (page.loading() != loadingShown_) {
    loadingShown_ = page.loading();
    parts::setIconButton(reload_, view_, loadingShown_ ? "xmark" : "arrow.clockwise", browser_texts::reload,
                         browser_texts::reload);
  }
  // The cast holds because the placeholder's parent is the page area, whose layout the constructor
  // made as a QStackedLayout. It must change along with that layout.
  auto* stack = static_cast<QStackedLayout*>(placeholder_->parentWidget()->layout());
  // Depends on the address alone: a first load that fails still removes the placeholder, while a
  // rejected address on a fresh page leaves it up with the failure line below.
  placeholder_->setVisible(!page.url().has_value());
  if (!page.url().has_value()) stack->setCurrentWidget(placeholder_);
  failureLine_->setVisible(page.failure().has_value());
  failureText_->setText(page.failure() ? QString::fromStdString(*page.failure()) : QString());
}

// Decides by the page's present state, not by the icon shown.
void BrowserPane::reloadOrStop() {
  if (!page_) return;
  if (page_->loading()) {
    page_->stop();
  } else {
    page_->reload();
  }
}

void BrowserPane::openOutside() {
  // Opens the page's current address, not text typed in the field but not yet submitted.
  if (!page_ || !page_->url() || opener_ == nullptr) return;
  opener_->openUrl(*page_->url());
}

}  // namespace quv::app
