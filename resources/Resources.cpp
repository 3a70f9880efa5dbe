#include "Resources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
void InitResources() {
    Q_INIT_RESOURCE(wiatrownik);
}
