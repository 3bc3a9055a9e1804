/*
 * Keeps the process's keyboard state and the state of up to 16 open joypads current from SDL's
 * event stream, and hands out copies of them. Open starts the joystick subsystem and registers
 * Watch, which passes every event to HandleEvent. HandleEvent, OpenJoypad, CloseJoypad and the
 * Copy methods all share m_keyboard and m_slots under m_mutex. OpenJoypad fills a slot with the
 * joystick's current axes, hats and buttons, so a snapshot is right before any motion event
 * arrives. Later events update only the slots whose instance id matches the event.
 */
#include "platform/input/InputService.h"

#include <SDL.h>

#include "platform/input/KeyCodes.h"

namespace Qor::Platform {

// Each half is divided by its own extreme, so both ends reach exactly ±1000: 32767 gives 1000,
// -32768 gives -1000, and 16384 gives 16384000 / 32767 = 500, because integer division truncates
// toward zero.
int32_t ScaleAxis(int16_t value) {
  if (value >= 0) return static_cast<int32_t>(value) * 1000 / 32767;
  return static_cast<int32_t>(value) * 1000 / 32768;
}

// SDL's combined direction bits become hundredths of a degree clockwise from up, so right-down
// gives 13500 (135°). Centred and any other bit pattern give kHatCentred.
uint32_t HatToAngle(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kHatCentred;
  }
}

std::shared_ptr<InputService> InputService::Open() {
  // Joypads are read whether or not the window has the focus; the program decides what an
  // unfocused state means.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // The subsystem starts before the object exists, so if allocation fails it is quit again here;
  // every other start is matched by the destructor's quit.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
  std::shared_ptr<InputService> service(new (std::nothrow) InputService());
  if (!service) {
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return nullptr;
  }
  // The watch holds only the raw pointer, so it must be removed before the object is freed;
  // m_watching tells the destructor that one was added.
  SDL_AddEventWatch(&InputService::Watch, service.get());
  service->m_watching = true;
  return service;
}

InputService::~InputService() {
  // The watch is removed first, so later events stop calling into this object before its slots are
  // closed and the subsystem is quit.
  if (m_watching) SDL_DelEventWatch(&InputService::Watch, this);
  for (int slot = 0; slot < kMaxOpenJoypads; ++slot) CloseJoypad(slot);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

int InputService::Watch(void* self, SDL_Event* event) {
  if (self != nullptr && event != nullptr) static_cast<InputService*>(self)->HandleEvent(*event);
  return 0;
}

void InputService::CopyKeyboard(uint8_t* state256) const {
  std::lock_guard lock(m_mutex);
  // The caller's buffer must hold 256 bytes. The copy is taken under the lock, so it never shows
  // an event half applied.
  std::copy(m_keyboard.begin(), m_keyboard.end(), state256);
}

int InputService::AttachedJoypadCount() const {
  int count = SDL_NumJoysticks();
  // SDL reports an error as a negative count, which is read here as no joypads.
  return count < 0 ? 0 : count;
}

int InputService::OpenJoypad(int index) {
  if (index < 0 || index >= AttachedJoypadCount()) return -1;
  // Only a slot whose joystick is null counts as free. The lock is released while SDL opens the
  // device, and the slot is written only once the device is open and read.
  int free = -1;
  {
    std::lock_guard lock(m_mutex);
    for (int slot = 0; slot < kMaxOpenJoypads; ++slot) {
      if (m_slots[slot].joystick == nullptr) {
        free = slot;
        break;
      }
    }
  }
  if (free < 0) return -1;
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (joystick == nullptr) return -1;

  Slot opened;
  opened.joystick = joystick;
  opened.instanceId = SDL_JoystickInstanceID(joystick);
  opened.attached = true;
  const char* name = SDL_JoystickName(joystick);
  opened.name = name != nullptr ? name : "";
  // SDL's counts are clamped to the snapshot's fixed arrays (8 axes, 4 hats, 128 buttons), so
  // extra controls are ignored. A negative count leaves its loop empty.
  int axes = std::min<int>(SDL_JoystickNumAxes(joystick), static_cast<int>(opened.state.axes.size()));
  for (int a = 0; a < axes; ++a) opened.state.axes[a] = ScaleAxis(SDL_JoystickGetAxis(joystick, a));
  int hats = std::min<int>(SDL_JoystickNumHats(joystick), static_cast<int>(opened.state.hats.size()));
  for (int h = 0; h < hats; ++h) opened.state.hats[h] = HatToAngle(SDL_JoystickGetHat(joystick, h));
  int buttons = std::min<int>(SDL_JoystickNumButtons(joystick), static_cast<int>(opened.state.buttons.size()));
  for (int b = 0; b < buttons; ++b) opened.state.buttons[b] = SDL_JoystickGetButton(joystick, b) ? 0x80 : 0;

  std::lock_guard lock(m_mutex);
  // The finished slot is moved in under the lock, so HandleEvent and readers see its joystick,
  // instance id and first state together.
  m_slots[free] = std::move(opened);
  return free;
}

void InputService::CloseJoypad(int slot) {
  if (slot < 0 || slot >= kMaxOpenJoypads) return;
  SDL_Joystick* joystick = nullptr;
  {
    std::lock_guard lock(m_mutex);
    joystick = m_slots[slot].joystick;
    // The slot is reset before SDL closes the device, so events arriving meanwhile match no slot.
    // Closing an empty slot only resets it again.
    m_slots[slot] = Slot {};
  }
  if (joystick != nullptr) SDL_JoystickClose(joystick);
}

bool InputService::CopyJoypad(int slot, JoypadSnapshot& out) const {
  if (slot < 0 || slot >= kMaxOpenJoypads) return false;
  std::lock_guard lock(m_mutex);
  const Slot& s = m_slots[slot];
  // An unplugged joypad keeps its slot (attached false) until CloseJoypad, and reads of it fail
  // meanwhile.
  if (s.joystick == nullptr || !s.attached) return false;
  out = s.state;
  return true;
}

std::string InputService::JoypadName(int slot) const {
  if (slot < 0 || slot >= kMaxOpenJoypads) return {};
  std::lock_guard lock(m_mutex);
  return m_slots[slot].name;
}

void InputService::HandleEvent(const SDL_Event& event) {
  std::lock_guard lock(m_mutex);
  // Every open slot of the joystick the event names (one joystick may be opened twice).
  auto forSlots = [this](SDL_JoystickID id, auto&& apply) {
    for (Slot& slot : m_slots) {
      if (slot.joystick != nullptr && slot.instanceId == id) apply(slot);
    }
  };
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Scancodes without a DirectInput code map to 0 and are ignored, so byte 0 of the state is
      // never set.
      uint8_t code = ScancodeToKeyCode(event.key.keysym.scancode);
      if (code != 0) m_keyboard[code] = event.type == SDL_KEYDOWN ? 0x80 : 0;
      break;
    }
    case SDL_WINDOWEVENT:
      // Every key is cleared, so a key held when the focus left does not read as down afterwards.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) m_keyboard.fill(0);
      break;
    case SDL_JOYAXISMOTION:
      forSlots(event.jaxis.which, [&](Slot& slot) {
        // Axis, hat and button numbers beyond the snapshot's arrays are dropped, as in OpenJoypad.
        if (event.jaxis.axis < slot.state.axes.size()) slot.state.axes[event.jaxis.axis] = ScaleAxis(event.jaxis.value);
      });
      break;
    case SDL_JOYHATMOTION:
      forSlots(event.jhat.which, [&](Slot& slot) {
        if (event.jhat.hat < slot.state.hats.size()) slot.state.hats[event.jhat.hat] = HatToAngle(event.jhat.value);
      });
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      forSlots(event.jbutton.which, [&](Slot& slot) {
        if (event.jbutton.button < slot.state.buttons.size()) {
          slot.state.buttons[event.jbutton.button] = event.jbutton.state == SDL_PRESSED ? 0x80 : 0;
        }
      });
      break;
    case SDL_JOYDEVICEREMOVED:
      // Removal only marks the matching slots as detached; the SDL joystick stays open until
      // CloseJoypad.
      forSlots(event.jdevice.which, [](Slot& slot) { slot.attached = false; });
      break;
    default:
      break;
  }
}

}  // namespace Qor::Platform
