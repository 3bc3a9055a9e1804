// The two exports every engine module answers.
#include "interfaces/QorModule.h"
#include "modules/sound/QorDS.h"

QOR_MODULE_EXPORTS(CQorDS)
