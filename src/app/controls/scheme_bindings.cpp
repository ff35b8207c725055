#include "app/controls/scheme_bindings.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <functional>
#include <utility>

#include "app/controls/text_colour.h"

namespace quv::app {
namespace {

// One kind of binding of one widget: a child of the widget that applies the bound colour now and at every
// change of the scheme.
class SchemeBinding final : public QObject {
 public:
  SchemeBinding(QWidget* widget, const Appearance& appearance, const char* kind) : QObject(widget) {
    setObjectName(QString::fromLatin1(kind));
    connect(&appearance, &Appearance::schemeChanged, this, [this] { apply_(); });
  }
  // The binding of `kind` on `widget`, made when it has none.
  static SchemeBinding& of(QWidget* widget, const Appearance& appearance, const char* kind) {
    for (QObject* child : widget->children()) {
      if (auto* found = dynamic_cast<SchemeBinding*>(child); found != nullptr && child->objectName() == kind) {
        return *found;
      }
    }
    return *new SchemeBinding(widget, appearance, kind);
  }
  void bind(std::function<void()> apply) {
    apply_ = std::move(apply);
    apply_();
  }

 private:
  std::function<void()> apply_;
};

}  // namespace

void followTextColour(QWidget* widget, const Appearance& appearance, const ColorPair& pair) {
  SchemeBinding::of(widget, appearance, "quvTextColour").bind([widget, &appearance, pair] {
    setTextColour(widget, appearance.resolve(pair));
  });
}

void followIcon(QAbstractButton* button, const ViewEnv& view, std::string symbol, const ColorPair& pair) {
  SchemeBinding::of(button, *view.appearance, "quvIcon").bind([button, &view, symbol = std::move(symbol), pair] {
    button->setIcon(view.icons->icon(symbol, view.appearance->resolve(pair)));
  });
}

void followPixmap(QLabel* label, const ViewEnv& view, std::string symbol, QSize size, const ColorPair& pair) {
  SchemeBinding::of(label, *view.appearance, "quvPixmap").bind([label, &view, symbol = std::move(symbol), size, pair] {
    label->setPixmap(view.icons->pixmap(symbol, size, view.appearance->resolve(pair), label->devicePixelRatioF()));
  });
}

}  // namespace quv::app
