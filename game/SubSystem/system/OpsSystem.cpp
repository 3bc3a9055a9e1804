// Operations on the rest of the system: sound effects and music, the end and reset requests,
// hooks and exclusivity, key and time waits, key bindings and the screen trail; music keeps its
// state in the script manager. Files, database tables and saving have families of their own; the
// map queries live with the map task.
#include <boost/make_shared.hpp>

#include "game/Core/Common.h"
#include "game/Core/Screen.h"
#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/Core/GDebug.h"
#include "game/Core/Input.h"
#include "game/Core/SoundLoader.h"
#include "game/Core/TaskSE.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/system/GameOps.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/Core/TaskOwner.h"
#include "game/SubSystem/script/waits/VMPKeyWait.h"
#include "game/SubSystem/script/waits/VMPTaskWait.h"
#include "game/SubSystem/script/waits/VMPWait.h"
#include "game/SubSystem/script/vm/VelProcess.h"
#include "interfaces/IQorD3D.h"

namespace {

CScriptManager* Manager() { return CScriptManager::GetSingleton(); }

// --- requests, hooks and exclusivity -------------------------------------------------------

OpResult RequestEnd(CVelProcess&, uint8_t) {
  if (CScriptManager* manager = Manager()) manager->SetEndRequest(true);
  return OpResult::Continue;
}

OpResult RequestReset(CVelProcess&, uint8_t) {
  if (CScriptManager* manager = Manager()) manager->SetResetRequest(true);
  return OpResult::Continue;
}

OpResult SetHook(CVelProcess& p, uint8_t) {
  const int32_t function = p.GetIntByStack();
  const uint32_t index = static_cast<uint32_t>(p.GetIntByStack());
  if (index <= 1) {
    if (CScriptManager* manager = Manager()) manager->SetHook(index, function);
  }
  return OpResult::Continue;
}

OpResult BeginExclusive(CVelProcess& p, uint8_t) {
  PushExclusiveProcess(p);
  p.SetRunNow(false);
  return OpResult::Continue;
}

// Only a process whose first tick ran at once can leave exclusive mode this way.
OpResult EndExclusive(CVelProcess& p, uint8_t) {
  if (!p.IsFirstTick()) return OpResult::Continue;
  ExclusiveProcessStack::Remove(p.GetId());
  p.SetRunNow(false);
  return OpResult::EndTick;
}

// --- music -----------------------------------------------------------------------------------

OpResult PlayMusic(CVelProcess& p, uint8_t) {
  const int32_t loopStart = p.GetIntByStack();
  const bool loop = p.GetBoolByStack();
  const int32_t start = p.GetIntByStack();
  VelString name = p.GetStringByStack();
  if (CScriptManager* manager = Manager()) manager->PlayMusic(*name, start, loop, loopStart);
  return OpResult::Continue;
}

OpResult MusicFade(CVelProcess& p, uint8_t) {
  const int32_t ms = p.GetIntByStack();
  const int32_t speed = p.GetIntByStack();
  const int32_t pan = p.GetIntByStack();
  const int32_t volume = p.GetIntByStack();
  if (CScriptManager* manager = Manager()) manager->SetMusicParams(volume, pan, speed, ms);
  return OpResult::Continue;
}

// The script manager's music stream, or null without a sound device.
Qor::IDSMediaStream* MusicStream() {
  CScriptManager* manager = Manager();
  return manager != nullptr ? manager->GetSoundLoader().GetStream() : nullptr;
}

// 79 play from the start (when stopped), 80 stop (when playing), 81 pause (when playing),
// 82 play or resume (when stopped or paused). A stream with no music open is neither.
OpResult MusicControl(CVelProcess&, uint8_t op) {
  Qor::IDSMediaStream* stream = MusicStream();
  if (stream == nullptr) return OpResult::Continue;
  const Qor::SoundStatus status = stream->GetStatus();
  switch (op) {
    case vrb::MusicPlayFromStart:
      if (status == Qor::SOUND_STOPPED) {
        stream->Stop();
        stream->Play();
      }
      break;
    case vrb::MusicStop:
      if (status == Qor::SOUND_PLAYING) stream->Stop();
      break;
    case vrb::MusicPause:
      if (status == Qor::SOUND_PLAYING) stream->Pause();
      break;
    default:
      if (status == Qor::SOUND_STOPPED || status == Qor::SOUND_PAUSED) stream->Play();
      break;
  }
  return OpResult::Continue;
}

// 90: -> int, the music's position in milliseconds.
OpResult MusicPosition(CVelProcess& p, uint8_t) {
  Qor::IDSMediaStream* stream = MusicStream();
  p.PushInt(stream != nullptr ? static_cast<int32_t>(stream->GetPosition()) : 0);
  return OpResult::Continue;
}

// Sound effect: name wait (58, full volume, centred, its own speed) or name wait volume pan
// frequency (60). Waiting holds the process until the effect's task is gone, which is when the
// sound has played, or at once when it could not be loaded.
OpResult SoundEffect(CVelProcess& p, uint8_t op) {
  int32_t volume = 100, pan = 0, frequency = 100;
  if (op == vrb::SoundEffectWith) {
    frequency = p.GetIntByStack();
    pan = p.GetIntByStack();
    volume = p.GetIntByStack();
  }
  const bool wait = p.GetBoolByStack();
  VelString name = p.GetStringByStack();
  boost::shared_ptr<Qor::CTaskSE> effect = NewTask<Qor::CTaskSE>(*name, volume, pan, frequency);
  effect->Play();
  if (!wait) return OpResult::Continue;
  p.AddWait(boost::make_shared<CVMPTaskWait>(boost::weak_ptr<Qor::CTask>(effect)));
  return OpResult::EndTick;
}

// Key waits (73 pressed, 74 held, 75 released, 76 repeat): config mask ms. With 0 ms the watched
// buttons seen now are pushed at once; otherwise a key wait pushes them (0 on time-out) and the
// tick ends. A negative time waits without time-out; a time shorter than a frame waits one.
OpResult KeyWait(CVelProcess& p, uint8_t op) {
  const int32_t ms = p.GetIntByStack();
  const uint32_t mask = static_cast<uint32_t>(p.GetIntByStack());
  const int32_t config = p.GetIntByStack();
  const int32_t mode = op - vrb::KeyWaitPressed;
  if (ms == 0) {
    p.PushInt(static_cast<int32_t>(CVMPKeyWait::Poll(mode, mask, config)));
    return OpResult::Continue;
  }
  int32_t frames = ms < 0 ? -1 : ScriptTime::MsToFrames(ms);
  if (frames == 0) frames = 1;
  p.AddWait(boost::make_shared<CVMPKeyWait>(p, frames, mode, mask, config));
  return OpResult::EndTick;
}

// 83: ms ->. A positive time waits ms x 60 / 1000 frames; the tick ends in every case.
OpResult TimeWait(CVelProcess& p, uint8_t) {
  const int32_t ms = p.GetIntByStack();
  if (ms > 0) p.AddWait(boost::make_shared<CVMPWait>(ms));
  return OpResult::EndTick;
}

// 91: code button pad ->. The key code drives the logical button of the pad (pad 0 removes the
// key's binding).
OpResult BindKey(CVelProcess& p, uint8_t) {
  const int32_t pad = p.GetIntByStack();
  const int32_t button = p.GetIntByStack();
  const int32_t code = p.GetIntByStack();
  if (pad < 0 || pad > 4 || button < 0 || button > 15) return OpResult::Continue;
  Qor::CInput* input = Qor::CInput::GetSingleton();
  if (input == nullptr) return OpResult::Continue;
  const uint32_t key = static_cast<uint32_t>(code) & 0xFFu;
  // Pad 0 stands for no pad at all: the key gives up its binding.
  if (pad == 0) {
    input->ClearKeyBinding(key);
  } else {
    input->BindKey(static_cast<uint32_t>(pad), static_cast<uint32_t>(button), key);
  }
  return OpResult::Continue;
}

// 96: n x y w h ->. The trail rectangle changes only when it lies inside the screen (each edge
// taken as an unsigned value); n from 0 to 120 sets the number of kept frames (new places
// empty), any other value empties the trail.
OpResult ScreenTrail(CVelProcess& p, uint8_t) {
  const uint32_t h = static_cast<uint32_t>(p.GetIntByStack());
  const uint32_t w = static_cast<uint32_t>(p.GetIntByStack());
  const uint32_t y = static_cast<uint32_t>(p.GetIntByStack());
  const uint32_t x = static_cast<uint32_t>(p.GetIntByStack());
  const uint32_t n = static_cast<uint32_t>(p.GetIntByStack());
  CCommon* common = CCommon::GetSingleton();
  if (common == nullptr) return OpResult::Continue;
  constexpr uint32_t kWidth = Qor::kScreenWidth;
  constexpr uint32_t kHeight = Qor::kScreenHeight;
  if (x <= kWidth && x + w <= kWidth && y <= kHeight && y + h <= kHeight) {
    common->trailRect = CommonRect {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + w),
                                    static_cast<int32_t>(y + h)};
  }
  if (n <= 120) {
    common->screenTrail.resize(n);
  } else {
    common->screenTrail.clear();
  }
  return OpResult::Continue;
}

}  // namespace

void RegisterSystemOps(OpHandler* table) {
  table[vrb::SoundEffect] = &SoundEffect;
  table[vrb::PlayMusic] = &PlayMusic;
  table[vrb::SoundEffectWith] = &SoundEffect;
  table[vrb::EndGame] = &RequestEnd;
  table[vrb::ResetGame] = &RequestReset;
  for (int op = vrb::KeyWaitPressed; op <= vrb::KeyWaitRepeat; ++op) table[op] = &KeyWait;
  table[vrb::MusicFade] = &MusicFade;
  for (int op = vrb::MusicPlayFromStart; op <= vrb::MusicResume; ++op) table[op] = &MusicControl;
  table[vrb::WaitMs] = &TimeWait;
  table[vrb::MusicPosition] = &MusicPosition;
  table[vrb::BindKey] = &BindKey;
  table[vrb::BeginExclusive] = &BeginExclusive;
  table[vrb::EndExclusive] = &EndExclusive;
  table[vrb::SetHook] = &SetHook;
  table[vrb::ScreenTrail] = &ScreenTrail;
}
