// Window methods: opcode 240 followed by a method number acts on a script window. The script
// pushes the window object, then the method's arguments; a method with a result pushes exactly
// one value. The result tells whether the tick goes on (false only when Wait must wait).
#pragma once

#include <cstdint>

class CVelProcess;

// The methods by number (what follows opcode 240).
// clang-format off
namespace WindowMethod {
enum Method : uint8_t {
  GET_X = 0, GET_Y, GET_WIDTH, GET_HEIGHT, SET_COLOR_IMAGE, GET_Z, SET_Z, IS_VISIBLE, SET_VISIBLE, IS_CENTRED,
  SET_CENTRED, GET_ALPHA, MOVE, SET_ALPHA, RESIZE, SHOW, HIDE, MSG, LOAD_IMAGE, SET_ANGLE_Z, GET_ANGLE_Z, ROTATE,
  SET_BLEND, GET_BLEND, WAVE, WAIT, GET_IMAGE_WIDTH, GET_IMAGE_HEIGHT, SET_ANIMATION, STOP_ANIMATION, PLAY_VIDEO,
  SET_VIDEO_PARAMS, STOP_VIDEO, PAUSE_VIDEO, RESUME_VIDEO, SHAKE, STOP_SHAKE, GET_VIDEO_POSITION, GET_SOURCE_X,
  GET_SOURCE_Y, GET_SOURCE_WIDTH, GET_SOURCE_HEIGHT, SCROLL, SEEK_FRAME, GET_FRAME_COLUMN, GET_FRAME_ROW,
  SET_FRAME_WAIT, GET_FRAME_WAIT, MOVE_SOURCE, FLASH, GET_FLASH_STRENGTH, MOZAIC, SPIRAL, AFTER_IMAGE, DELETE,
  CAPTURE_SCREEN, SET_ANGLE_X, GET_ANGLE_X, SET_ANGLE_Y, GET_ANGLE_Y,
};
}  // namespace WindowMethod
// clang-format on

inline constexpr uint8_t kWindowMethodCount = 60;
static_assert(WindowMethod::GET_ANGLE_Y + 1 == kWindowMethodCount, "every method is named, in order");

bool ExecWindowMethod(CVelProcess& process, uint8_t method);

// The variable index of the class value on top of the stack, without popping it: 0 for an empty
// stack, the index of a reference (a reference of another type is logged first), -1 for an int
// and for any other kind (logged).
int GetClassID(CVelProcess& process);
