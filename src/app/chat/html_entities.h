// The HTML5 named character references, for Markdown's "&name;" text.
#pragma once

#include <QtCore/QStringView>

#include <optional>

namespace quv::app::html_entities {

// The characters that "&<name>;" stands for, or nothing when the name is none of HTML5's.
std::optional<QStringView> lookup(QStringView name);

}  // namespace quv::app::html_entities
