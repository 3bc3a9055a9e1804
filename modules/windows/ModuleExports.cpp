// The two exports every engine module answers.
#include "interfaces/QorModule.h"
#include "modules/windows/QorWin.h"

QOR_MODULE_EXPORTS(CQorWin)
