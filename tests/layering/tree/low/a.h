#include <vector>
#include <QObject>
