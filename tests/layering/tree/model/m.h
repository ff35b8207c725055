#pragma once
#include <QtCore/QObject>
#include <QCoro/QCoroTask>
#include <QtGui/QColor>
#include "low/a.h"
