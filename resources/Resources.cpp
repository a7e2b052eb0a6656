#include "resources/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be expanded outside any namespace.
void InitResources() {
    Q_INIT_RESOURCE(pwbatch_icons);
}
