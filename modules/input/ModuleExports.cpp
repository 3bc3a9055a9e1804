// The two exports every engine module answers.
#include "interfaces/QorModule.h"
#include "modules/input/QorDI.h"

QOR_MODULE_EXPORTS(CQorDI)
