// The two exports every engine module answers.
#include "interfaces/QorModule.h"
#include "modules/d3d/QorD3D.h"

QOR_MODULE_EXPORTS(CQorD3D)
