// CTaskVelWindow: a script window, a rectangle on the 640x480 screen that scripts fill with an
// image, a captured screen or a formatted message, then move, fade, turn, shake and transform
// with timed actions. The task belongs to a Window script object (which makes it on first use,
// with the object's id as priority) and to the current system's task set. It owns its message
// text task (always one priority below the window, so the text is drawn just before it) and its
// actions, and shares its image drawer with an attached animation.
//
// Positions: x, y are the stored top-left corner; a centred window shows and takes its centre
// through GetX/GetY and the placing operations. The draw offset (written by the shake) is added
// only when drawing.
#pragma once

#include <array>
#include <bitset>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <string>

#include "game/Core/Task.h"
#include "game/Drawing/Geometry.h"
#include "game/SubSystem/script/windows/WindowAction.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace Qor {
class CDrawText;
class CSaveStream;
}  // namespace Qor
class CADraw;
class CTaskAnimation;

class CTaskVelWindow : public Qor::CTask {
public:
  // The priority of a window whose z is at or above kHighZ: drawn before the map's upper layers.
  static constexpr int kHighZPriority = 88;
  static constexpr int32_t kHighZ = 60000;
  static constexpr uint32_t kImageDepth = 0x1999;
  // At most this many tiles are drawn for one repeated image in one frame.
  static constexpr int kMaxTiles = 65536;

  // Where the window and its source rectangle are, and the text's box: what reloading an
  // image changes and a restore puts back.
  struct Placement {
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t sourceX = 0, sourceY = 0, sourceW = 1, sourceH = 1;
    Qor::POINT textPosition;
    int32_t textW = 0, textH = 0;
  };

  explicit CTaskVelWindow(int priority);
  // The restore constructor: reads the window's section (older layouts by the script manager's
  // save version). Registered with priority 0; the owner sets the real one right after.
  explicit CTaskVelWindow(Qor::CSaveStream& stream);
  // Ends the text task; an attached animation keeps running.
  ~CTaskVelWindow() override;

  void Update() override;
  void Draw() override;
  // A value below 1 is refused; the text task follows in every case (one below).
  void SetPriority(int priority) override;

  // Busy while a one-shot animation plays, the message has not finished, or an occupant of a
  // slot is not endless.
  bool IsBusy() const;
  // The window's section of a save.
  void Save(Qor::CSaveStream& stream) const;

  // --- placement ---
  int GetX() const;
  int GetY() const;
  // Places the window with a script position (its centre when centred); the text follows.
  void Place(int x, int y);
  // A centred window keeps its centre; the text takes |w| x |h|.
  void SetSize(int w, int h);
  // Brought into the image by modulo when the image size is positive.
  void SetSourceOffset(int x, int y);
  void SetSourceSize(int w, int h);
  void SetDrawOffset(int x, int y) {
    m_drawOffsetX = x;
    m_drawOffsetY = y;
  }
  // z now (the text follows).
  void SetZNow(int z);
  // The colour's top byte (low 8 bits of alpha); the text takes it too.
  void SetAlphaNow(int alpha);
  void SetVisible(bool visible);
  void SetAngles(float x, float y, float z) {
    m_angleX = x;
    m_angleY = y;
    m_angleZ = z;
  }

  // --- image ---
  // A null texture gives a white 16x16 image. Returns true.
  bool SetTexture(Qor::QorPtr<Qor::ID3DTexture> texture);
  void LoadImage(const std::string& name);
  void SetColorImage(uint32_t color);
  void CaptureScreen();
  Placement GetPlacement() const;
  void SetPlacement(const Placement& placement);

  // --- message and animation ---
  void Msg(const std::string& text);
  // Ends the previous animation and plays "Data\Anim\" + the number's file on the window's
  // image; a looping one is kept when it has finished.
  void SetAnimation(int number, bool loop);
  void StopAnimation();
  // The attached animation while the task set holds it (until the update pass after its end),
  // else empty.
  boost::shared_ptr<CTaskAnimation> GetAnimation() const;

  // --- actions ---
  // Puts an action into its slot: a custom-drawing action takes slot 5; an endless occupant is
  // replaced; a finite one gets the action queued behind its chain.
  void AddAction(const boost::shared_ptr<IWindowAction>& action);
  const boost::shared_ptr<IWindowAction>& GetSlot(int slot) const { return m_slots[static_cast<size_t>(slot)]; }
  void ClearSlot(int slot) { m_slots[static_cast<size_t>(slot)].reset(); }

  // Motion (times in ms; 0 or less acts at once where the kind says so).
  void Move(int x, int y, int ms, float ax, float ay);
  void SetAlpha(int alpha, int ms);
  void Resize(int w, int h, int ms);
  void Rotate(float dx, float dy, float dz, int ms);
  void Shake(int ampX, int ampY, float vx, float vy, int ms);
  void StopShake();
  void Scroll(float vx, float vy, float fx, float fy, int ms);
  void MoveSource(int x, int y, int w, int h, int ms);
  void SetZ(int z, int ms);

  // Effects, videos and frame animations.
  void Wave(float amplitude, float step, float speed);
  void Flash(int kind, int ms, int strength, uint32_t color, bool back);
  void ShowChange(int kind, int p1, int p2, int ms);
  void HideChange(int kind, int p1, int p2, int ms);
  void Mozaic(int from, int to, int ms);
  void Spiral(int dx, int dy, float from, float to, int ms);
  void AfterImage(int interval, int alpha, int ms, int blend, int flash, uint32_t color);
  void PlayVideo(const std::string& file, int startMs, bool loop, int loopStartMs);
  void SetVideoParams(int volume, int balance, int rate);
  void StopVideo();
  void PauseVideo();
  void ResumeVideo();
  int GetVideoPosition();
  void SeekFrame(int column, int row);
  int GetFrameColumn() const;
  int GetFrameRow() const;
  void SetFrameWait(int frames);
  int GetFrameWait() const;

  // --- fields ---
  int32_t GetBlendType() const { return m_blendType; }
  void SetBlendType(int32_t type) { m_blendType = type; }
  bool IsVisible() const { return m_visible; }
  bool IsCentred() const { return m_centred; }
  void SetCentred(bool centred) { m_centred = centred; }
  int32_t GetStoredX() const { return m_x; }
  int32_t GetStoredY() const { return m_y; }
  int32_t GetZ() const { return m_z; }
  int32_t GetWidth() const { return m_w; }
  int32_t GetHeight() const { return m_h; }
  uint32_t GetColor() const { return m_color; }
  int32_t GetImageWidth() const { return m_imageWidth; }
  int32_t GetImageHeight() const { return m_imageHeight; }
  float GetAngleX() const { return m_angleX; }
  float GetAngleY() const { return m_angleY; }
  float GetAngleZ() const { return m_angleZ; }
  void SetAngleX(float a) { m_angleX = a; }
  void SetAngleY(float a) { m_angleY = a; }
  void SetAngleZ(float a) { m_angleZ = a; }
  const std::string& GetMessage() const { return m_message; }
  const std::string& GetImageName() const { return m_imageName; }
  int32_t GetDrawOffsetX() const { return m_drawOffsetX; }
  int32_t GetDrawOffsetY() const { return m_drawOffsetY; }
  int32_t GetSourceX() const { return m_sourceX; }
  int32_t GetSourceY() const { return m_sourceY; }
  int32_t GetSourceWidth() const { return m_sourceW; }
  int32_t GetSourceHeight() const { return m_sourceH; }
  const boost::shared_ptr<CADraw>& GetDrawer() const { return m_drawer; }
  const boost::shared_ptr<Qor::CDrawText>& GetText() const { return m_text; }

  // True the first time a report of this kind is made for the window.
  bool FirstReport(int what);

private:
  // A text task for the window (priority one below it) placed and sized as the window is.
  void MakeText(int priority, int x, int y, int w, int h);
  void DrawImage();
  void DrawTiled(const Qor::RECT& src, const Qor::RECT& dst);
  void AddAfterImage(const Qor::RECT& src, const Qor::RECT& dst);

  int32_t m_blendType = 0;
  bool m_visible = false;
  bool m_centred = false;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_z = 10000;
  int32_t m_w = 0;
  int32_t m_h = 0;
  uint32_t m_color = 0xFFFFFFFFu;
  int32_t m_imageWidth = 1;
  int32_t m_imageHeight = 1;
  float m_angleX = 0.0f;
  float m_angleY = 0.0f;
  float m_angleZ = 0.0f;
  std::string m_message;
  std::string m_imageName;
  int32_t m_drawOffsetX = 0;
  int32_t m_drawOffsetY = 0;
  int32_t m_sourceX = 0;
  int32_t m_sourceY = 0;
  int32_t m_sourceW = 1;
  int32_t m_sourceH = 1;
  boost::shared_ptr<CADraw> m_drawer;
  boost::shared_ptr<Qor::CDrawText> m_text;
  boost::weak_ptr<CTaskAnimation> m_animation;
  std::array<boost::shared_ptr<IWindowAction>, kWindowActionSlots> m_slots;
  std::bitset<64> m_reported;
};
