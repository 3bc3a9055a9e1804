// A script window's section of a save, and the restore constructor that reads it back (with the
// older layouts of earlier save versions).
#include "game/Core/SaveStream.h"
#include "game/Drawing/DrawText.h"
#include "game/SubSystem/anim/TaskAnimation.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/Core/TaskOwner.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

namespace {

// Saves from this version on hold the X and Y angles; older ones three more floats.
constexpr uint32_t kAnglesXYVersion = 15;
constexpr uint32_t kNoExtraFloatsVersion = 16;
constexpr uint8_t kEmptySlot = 0xFF;

uint32_t SaveVersion() {
  return CScriptManager::LoadedSaveVersion();
}

bool ReadBool(Qor::CSaveStream& stream) {
  uint8_t value = 0;
  stream.ReadByte(value);
  return value != 0;
}

}  // namespace

void CTaskVelWindow::Save(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_blendType);
  stream.WriteByte(m_visible ? 1 : 0);
  stream.WriteByte(m_centred ? 1 : 0);
  stream.WriteInt(m_x);
  stream.WriteInt(m_y);
  stream.WriteInt(m_z);
  stream.WriteInt(m_w);
  stream.WriteInt(m_h);
  stream.WriteInt(static_cast<int32_t>(m_color));
  stream.WriteFloat(m_angleX);
  stream.WriteFloat(m_angleY);
  stream.WriteFloat(m_angleZ);
  stream.WriteInt(m_sourceX);
  stream.WriteInt(m_sourceY);
  stream.WriteInt(m_sourceW);
  stream.WriteInt(m_sourceH);
  stream.WriteString(m_message);
  stream.WriteString(m_imageName);
  stream.WriteInt(m_drawOffsetX);
  stream.WriteInt(m_drawOffsetY);
  if (m_text) {
    stream.WriteInt(m_text->GetPosition().x);
    stream.WriteInt(m_text->GetPosition().y);
    stream.WriteInt(m_text->GetWidth());
    stream.WriteInt(m_text->GetHeight());
  } else {
    for (int i = 0; i < 4; ++i) stream.WriteInt(0);
  }
  const boost::shared_ptr<CTaskAnimation> animation = GetAnimation();
  stream.WriteString(animation ? animation->GetName() : std::string());
  stream.WriteByte(animation && animation->IsLoop() ? 1 : 0);
  stream.WriteByte(static_cast<uint8_t>(kWindowActionSlots));
  for (const auto& slot : m_slots) {
    if (!slot) {
      stream.WriteByte(kEmptySlot);
      continue;
    }
    stream.WriteByte(static_cast<uint8_t>(slot->GetType()));
    slot->Save(stream);
  }
}

CTaskVelWindow::CTaskVelWindow(Qor::CSaveStream& stream) : Qor::CTask(0) {
  const uint32_t version = SaveVersion();
  int32_t blendType = 0;
  stream.ReadInt(blendType);
  m_blendType = blendType;
  m_visible = ReadBool(stream);
  m_centred = ReadBool(stream);
  stream.ReadInt(m_x);
  stream.ReadInt(m_y);
  stream.ReadInt(m_z);
  stream.ReadInt(m_w);
  stream.ReadInt(m_h);
  int32_t color = static_cast<int32_t>(m_color);
  stream.ReadInt(color);
  m_color = static_cast<uint32_t>(color);
  if (version >= kAnglesXYVersion) {
    stream.ReadFloat(m_angleX);
    stream.ReadFloat(m_angleY);
  }
  stream.ReadFloat(m_angleZ);
  if (version < kNoExtraFloatsVersion) {
    float ignored = 0.0f;
    for (int i = 0; i < 3; ++i) stream.ReadFloat(ignored);
  }
  stream.ReadInt(m_sourceX);
  stream.ReadInt(m_sourceY);
  stream.ReadInt(m_sourceW);
  stream.ReadInt(m_sourceH);
  std::string message;
  std::string imageName;
  stream.ReadString(message);
  stream.ReadString(imageName);
  stream.ReadInt(m_drawOffsetX);
  stream.ReadInt(m_drawOffsetY);

  int32_t textX = 0;
  int32_t textY = 0;
  int32_t textW = 0;
  int32_t textH = 0;
  stream.ReadInt(textX);
  stream.ReadInt(textY);
  stream.ReadInt(textW);
  stream.ReadInt(textH);
  if (textW != 0 && textH != 0) MakeText(-1, textX, textY, textW, textH);
  if (m_text) m_text->SetZ(static_cast<uint32_t>(m_z));

  if (!message.empty()) Msg(message);
  // Reloading the image gives the window the image's size and source rectangle; the saved
  // placement is put back, so that a loaded window looks as it did when saved (a cell of its
  // frame animation, a part chosen by a source move, a scrolled or resized picture). A window
  // saved while it played a video is the exception, once its slots are read (below).
  Placement reloaded;
  const bool reloading = !imageName.empty();
  if (reloading) {
    const Placement saved = GetPlacement();
    LoadImage(imageName);
    m_blendType = blendType;
    reloaded = GetPlacement();
    SetPlacement(saved);
  } else {
    m_imageWidth = 1;
    m_imageHeight = 1;
  }

  std::string animation;
  stream.ReadString(animation);
  const bool loop = ReadBool(stream);
  if (!animation.empty()) {
    // The animation starts again from its first frame.
    boost::shared_ptr<CTaskAnimation> task = NewTask<CTaskAnimation>();
    m_animation = task;
    task->LoadFile(animation);
    task->SetDrawer(m_drawer);
    task->Start(loop, loop);
  }

  uint8_t count = 0;
  stream.ReadByte(count);
  for (int i = 0; i < count; ++i) {
    boost::shared_ptr<IWindowAction> action = LoadWindowAction(stream, this);
    if (!action) continue;
    // Slots past the window's sixteen are read (to keep the stream in step) and dropped.
    if (i >= kWindowActionSlots) continue;
    if (action->GetType() == i || i == ACTION_CUSTOM_DRAW_SLOT) m_slots[static_cast<size_t>(i)] = action;
  }
  // A window saved while a video played was placed for the video's picture, which the save does
  // not hold: the restored video is not opened again, and the video's rectangle over the named
  // image would show part of it or tile it. Such a window shows its image as the reload placed it.
  if (reloading && m_slots[ACTION_VIDEO]) SetPlacement(reloaded);
}
