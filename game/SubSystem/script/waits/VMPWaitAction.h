// CVMPWaitAction: holds a process while a script object is busy (a window with a running
// action, message or one-shot animation; an active number entry; a moving gauge). It names the
// object by its class variable reference, so a replaced or emptied variable ends the wait.
#pragma once

#include "game/SubSystem/script/variables/VariableRef.h"
#include "game/SubSystem/script/waits/VelMiniProcess.h"

class CVMPWaitAction : public CVelMiniProcess {
public:
  explicit CVMPWaitAction(const VariableRef& ref);

  // Done when the reference names no object any more or the object is not busy.
  bool Run() override;
  void Serialize(Qor::CSaveStream& stream) const override;

  const VariableRef& GetRef() const { return m_ref; }

private:
  VariableRef m_ref;
};
