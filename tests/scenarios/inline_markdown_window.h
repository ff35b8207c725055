// Inline Markdown in transcript text rows: emphasis, code spans, links, strikethrough, character references and
// a long token that wraps, in the current appearance.
#pragma once

#include <QtWidgets/QWidget>

#include "app/platform/view_env.h"

namespace quv::scenarios {

class InlineMarkdownWindow final : public QWidget {
 public:
  explicit InlineMarkdownWindow(app::ViewEnv& view, QWidget* parent = nullptr);
};

}  // namespace quv::scenarios
