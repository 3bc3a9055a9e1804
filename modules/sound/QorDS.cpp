#include "modules/sound/QorDS.h"

namespace Qor {

IQorInterface* CQorDS::CreateInstance(const QorGUID*) { return nullptr; }

void* CQorDS::GetDirectSound() { return nullptr; }

bool CQorDS::Initialize(void*) { return false; }

void CQorDS::Uninitialize() {}

CQorDS::~CQorDS() { Uninitialize(); }

}  // namespace Qor
