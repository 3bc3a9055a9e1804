// The two exports every engine module answers.
#include "interfaces/QorModule.h"
#include "modules/std/QorStd.h"

QOR_MODULE_EXPORTS(CQorStd)
