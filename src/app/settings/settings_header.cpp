/*
 * Lays out the mark, the title and, at the right edge, the version in a single row of fixed
 * height.
 */
#include "app/settings/settings_header.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "app/model/app_model.h"
#include "app/settings/settings_form.h"
#include "app/settings/settings_frame_texts.h"
#include "app/style/quv_colors.h"
#include "app/style/quv_mark.h"
#include "core/settings/quv_strings.h"
#include "core/status/status_report.h"

namespace quv::app {

namespace texts = settings_frame_texts;

SettingsHeader::SettingsHeader(AppModel& model, const ViewEnv& view, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SettingsHeader"));
  setFixedHeight(barHeight);
  auto* line = new QHBoxLayout(this);
  // No vertical margins, so the items centre on the bar's full height.
  line->setContentsMargins(16, 0, 16, 0);
  line->setSpacing(10);
  line->addWidget(new QuvMark(26, this), 0, Qt::AlignVCenter);
  auto* title = new QLabel(QString::fromStdString(QuvStrings::t(texts::title)), this);
  title->setObjectName(QStringLiteral("title"));
  title->setFont(view.fonts.font(TextStyle::title2, QFont::DemiBold));
  line->addWidget(title, 0, Qt::AlignVCenter);
  // Takes up the free width and so pushes the version to the right.
  line->addStretch(1);
  // Read once: the label keeps this text for as long as the header lives.
  const StatusReport::BundleLines lines = StatusReport::bundleLines(model.env().info);
  // The argument named "v" fills {v} in the message, so a version of 1.2.0 appears there as 1.2.0.
  // Only the colour changes later, with the scheme.
  version_ = new ToneLabel(QString::fromStdString(QuvStrings::t(texts::version, {{"v", lines.version}})),
                           QuvColors::secondary, *view.appearance, this);
  version_->setObjectName(QStringLiteral("version"));
  version_->setTextFormat(Qt::PlainText);
  version_->setFont(view.fonts.font(TextStyle::callout));
  line->addWidget(version_, 0, Qt::AlignVCenter);
}

}  // namespace quv::app
