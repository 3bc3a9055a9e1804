/*
 * Translates the SDL event queue into WindowEvents and puts synthetic events into that same queue.
 * The poll and wait functions take one SDL event each and map it through Translate. Each Push
 * function builds the SDL event that Translate maps back to the requested WindowEvent, so an
 * injected event reads exactly like a real one. A wake-up is an SDL user event marked with a
 * private code, so it can be told apart from other user events.
 */
#include "platform/window/Events.h"

#include <SDL.h>

#include <chrono>

namespace Qor::Platform {
namespace {

// Translate reports a user event as WakeUp only when its code equals this one, which PushWakeUp
// stamps on the events it sends.
constexpr Sint32 kWakeUpCode = 0x51A0;

// Events and window sub-events that are not listed keep the defaults of a fresh WindowEvent. On a
// key down, only F5 and either Enter key set the key; any other key leaves the default key.
WindowEvent Translate(const SDL_Event& event) {
  WindowEvent out;
  switch (event.type) {
    case SDL_QUIT:
      out.type = WindowEventType::CloseRequest;
      break;
    case SDL_WINDOWEVENT:
      out.windowId = event.window.windowID;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.type = WindowEventType::CloseRequest; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.type = WindowEventType::FocusGained; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.type = WindowEventType::FocusLost; break;
        case SDL_WINDOWEVENT_MINIMIZED: out.type = WindowEventType::Minimized; break;
        case SDL_WINDOWEVENT_MAXIMIZED: out.type = WindowEventType::Maximized; break;
        case SDL_WINDOWEVENT_RESTORED: out.type = WindowEventType::Restored; break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
      out.type = WindowEventType::KeyDown;
      out.windowId = event.key.windowID;
      // KMOD_ALT covers both Alt keys. The left Alt that PushKeyDown sets reads back here as alt.
      out.alt = (event.key.keysym.mod & KMOD_ALT) != 0;
      out.repeat = event.key.repeat != 0;
      if (event.key.keysym.sym == SDLK_F5) {
        out.key = WindowKey::F5;
      } else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
        out.key = WindowKey::Return;
      }
      break;
    case SDL_USEREVENT:
      if (event.user.code == kWakeUpCode) out.type = WindowEventType::WakeUp;
      break;
    default:
      break;
  }
  return out;
}

void Push(SDL_Event& event) {
  // The queue only refuses when it is full or the subsystem is down; a lost event changes
  // nothing that the next one would not.
  SDL_PushEvent(&event);
}

}  // namespace

bool PollWindowEvent(WindowEvent& out) {
  SDL_Event event;
  if (SDL_PollEvent(&event) == 0) return false;
  out = Translate(event);
  return true;
}

bool WaitWindowEventTimeout(WindowEvent& out, int timeoutMs) {
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, timeoutMs) == 0) return false;
  out = Translate(event);
  return true;
}


// SDL_WaitEvent with null blocks until an event is waiting and does not remove it. The loop then
// pumps in 1 ms steps until the deadline, which was taken before that wait, and leaves the queued
// events for the poll functions. With ms of 0 it returns as soon as one event is waiting.
void PumpWindowEventsFor(uint32_t ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  SDL_WaitEvent(nullptr);
  while (std::chrono::steady_clock::now() < end) {
    SDL_PumpEvents();
    SDL_Delay(1);
  }
}

void PushWakeUp() {
  SDL_Event event {};
  event.type = SDL_USEREVENT;
  event.user.code = kWakeUpCode;
  Push(event);
}

// WindowKey::Other is sent as the A key, which Translate reports as a KeyDown with the key left at
// its default: a press that is neither F5 nor Return.
void PushKeyDown(WindowKey key, bool alt, bool repeat, uint32_t windowId) {
  SDL_Event event {};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.windowID = windowId;
  switch (key) {
    case WindowKey::F5:
      event.key.keysym.sym = SDLK_F5;
      event.key.keysym.scancode = SDL_SCANCODE_F5;
      break;
    case WindowKey::Return:
      event.key.keysym.sym = SDLK_RETURN;
      event.key.keysym.scancode = SDL_SCANCODE_RETURN;
      break;
    case WindowKey::Other:
      event.key.keysym.sym = SDLK_a;
      event.key.keysym.scancode = SDL_SCANCODE_A;
      break;
  }
  event.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
  Push(event);
}

void PushCloseRequest(uint32_t windowId) {
  SDL_Event event {};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  event.window.windowID = windowId;
  Push(event);
}

// Any type without a window-event form, such as KeyDown or WakeUp, returns without pushing
// anything.
void PushWindowState(WindowEventType type, uint32_t windowId) {
  SDL_Event event {};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = windowId;
  switch (type) {
    case WindowEventType::FocusGained: event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED; break;
    case WindowEventType::FocusLost: event.window.event = SDL_WINDOWEVENT_FOCUS_LOST; break;
    case WindowEventType::Minimized: event.window.event = SDL_WINDOWEVENT_MINIMIZED; break;
    case WindowEventType::Maximized: event.window.event = SDL_WINDOWEVENT_MAXIMIZED; break;
    case WindowEventType::Restored: event.window.event = SDL_WINDOWEVENT_RESTORED; break;
    case WindowEventType::CloseRequest: event.window.event = SDL_WINDOWEVENT_CLOSE; break;
    default: return;
  }
  Push(event);
}

}  // namespace Qor::Platform
