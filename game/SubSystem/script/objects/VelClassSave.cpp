// Save records of script objects.
#include <boost/make_shared.hpp>

#include "game/Core/GDebug.h"
#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/objects/VelClass.h"

void CVelClass::Serialize(Qor::CSaveStream& stream) const {
  stream.WriteByte(static_cast<uint8_t>(GetType()));
}

// A window without its task yet writes -1 and its id; a window with its task writes its id and
// the task's own section.
void CVelClassWindow::Serialize(Qor::CSaveStream& stream) const {
  stream.WriteByte(static_cast<uint8_t>(TYPE_WINDOW));
  if (const CTaskVelWindow* window = FindWindow()) {
    stream.WriteInt(GetId());
    window->Save(stream);
    return;
  }
  stream.WriteInt(-1);
  stream.WriteInt(GetId());
}

void SerializeVelClass(Qor::CSaveStream& stream, const boost::shared_ptr<CVelClass>& object) {
  if (object) {
    object->Serialize(stream);
  } else {
    stream.WriteByte(kNoObjectKind);
  }
}

boost::shared_ptr<CVelClass> RestoreVelClass(Qor::CSaveStream& stream) {
  uint8_t type = kNoObjectKind;
  if (!stream.ReadByte(type)) return {};
  switch (type) {
    case CVelClass::TYPE_NULL:
      return CreateVelClass(type);
    // Select, InNumber and Gauge objects come back without their task.
    case CVelClass::TYPE_SELECT:
      return boost::make_shared<CVelClassSelect>(false);
    case CVelClass::TYPE_INNUMBER:
      return boost::make_shared<CVelClassInNumber>(false);
    case CVelClass::TYPE_GAUGE:
      return boost::make_shared<CVelClassGauge>(false);
    case CVelClass::TYPE_WINDOW: {
      auto window = boost::make_shared<CVelClassWindow>();
      int32_t value = 0;
      stream.ReadInt(value);
      if (value == -1) {
        int32_t id = CVelClass::kDefaultId;
        stream.ReadInt(id);
        window->SetId(id);
        return window;
      }
      window->SetId(value);
      window->RestoreWindow(stream);
      return window;
    }
    default:
      return {};
  }
}
