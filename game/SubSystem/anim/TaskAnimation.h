// CTaskAnimation: plays one animation file on a script window. It loads the file, makes one
// sub-task per track (a CTaskThread per cell thread, a CTaskSound per sound track, a CTaskTarget
// for the target track and a CTaskBack for the back track), hands them the window's image drawer,
// starts them together and ends itself when they have finished (unless it is kept). Every one of
// them is a task of the current system, updated and drawn in priority order; a cell thread's
// priority follows the depth of its current cell, so each thread's quad reaches the screen at its
// own place among the other tasks.
//
// A sub-task advances one frame per update: past the last frame it rewinds to frame 0 and, unless
// it loops, stops (threads and the target also stop showing), so the last frame is the last one
// shown.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/Core/Task.h"
#include "game/Drawing/Geometry.h"
#include "game/SubSystem/anim/AnimationFile.h"
#include "interfaces/IQorDS.h"
#include "interfaces/QorPtr.h"

namespace Qor {
class CGDraw;
class CVideoLoader;
}  // namespace Qor
class CADraw;

// What every track task shares: the file, the frame and the three flags.
class CTaskAnimTrack : public Qor::CTask {
public:
  CTaskAnimTrack(int priority, boost::shared_ptr<const CAnimationFile> file);

  void Start(bool loop) {
    m_loop = loop;
    m_playing = true;
    m_visible = true;
  }
  int GetFrame() const { return m_frame; }
  bool IsLoop() const { return m_loop; }
  bool IsPlaying() const { return m_playing; }
  bool IsVisible() const { return m_visible; }

protected:
  // Next frame, or the rewind to frame 0 after the last (stopping unless looping). Returns true
  // when it rewound.
  bool Advance();
  // Called at a rewind, before the loop test.
  virtual void OnRewind() {}

  boost::shared_ptr<const CAnimationFile> m_file;
  int m_frameCount;
  int m_frame = 0;
  bool m_loop = false;
  bool m_playing = false;
  bool m_visible = false;
};

// Where the cells and the sound pan of an animation are placed: the screen origin until the
// animation has a drawer, then the rectangle where the window last drew its image.
class CAnimAnchor {
public:
  void SetDrawer(const boost::shared_ptr<CADraw>& drawer);
  // Mode 0 (origin) or 1 (the drawer's last rectangle).
  int GetMode() const { return m_mode; }
  // The anchor rectangle (empty in mode 0).
  Qor::RECT GetRect() const;
  Qor::POINT GetCentre() const;
  // The keypad point of the rectangle; any code outside 1..9 is the screen centre (320, 240);
  // in mode 0 the origin.
  Qor::POINT GetPoint(uint8_t code) const;
  // The centre x that a sound's pan follows: the target position of the frame when the frame has
  // a full target record.
  int32_t GetPanX(const CAnimationFile& file, int frame) const;

private:
  boost::shared_ptr<CADraw> m_drawer;
  int m_mode = 0;
};

class CTaskThread : public CTaskAnimTrack {
public:
  static constexpr int kBasePriority = 10000;

  CTaskThread(boost::shared_ptr<const CAnimationFile> file, int index);
  ~CTaskThread() override;

  void Update() override;
  void Draw() override;

  void SetDrawer(const boost::shared_ptr<CADraw>& drawer) { m_anchor.SetDrawer(drawer); }
  int GetAnchorMode() const { return m_anchor.GetMode(); }
  Qor::CGDraw* GetCellDrawer() const { return m_cellDrawer.get(); }
  // The quad the thread draws in its current frame (false when it draws none).
  bool MakeQuad(Qor::SpriteQuad& out) const;

private:
  void OnRewind() override;
  int DepthPriority() const;

  int m_index;
  int m_source;
  std::unique_ptr<Qor::CGDraw> m_cellDrawer;
  std::unique_ptr<Qor::CVideoLoader> m_video;
  CAnimAnchor m_anchor;
  uint32_t m_threadColor = 0xFFFFFFFFu;
};

class CTaskSound : public CTaskAnimTrack {
public:
  // Volume 0..100 (and above) as an attenuation in hundredths of a decibel: 1000 ln(v / 100),
  // truncated, within -10000..0; 0 is silent.
  static int32_t VolumeToMb(int32_t volume);
  // The pan of a screen x: (x - 320) x 9.375, truncated, within -10000..10000.
  static int32_t PanOfX(int64_t x);

  // buffer: the track's sound buffer (may be empty: the track counts its frames silently).
  CTaskSound(boost::shared_ptr<const CAnimationFile> file, int track, Qor::QorPtr<Qor::IDSSoundBuffer> buffer);
  // Stops the buffer and lets it go.
  ~CTaskSound() override;

  void Update() override;
  void Draw() override {}

  void SetDrawer(const boost::shared_ptr<CADraw>& drawer) { m_anchor.SetDrawer(drawer); }
  // Start's volume: 100, full volume on the buffer.
  void ResetVolume();
  bool IsSoundPlaying() const { return m_soundPlaying; }
  Qor::IDSSoundBuffer* GetBuffer() const { return m_buffer.Get(); }

private:
  void OnRewind() override;
  void Cue(const SOUND& sound, uint8_t kind);

  int m_track;
  bool m_trackLoop;
  bool m_soundPlaying = false;
  int32_t m_volume = 100;
  const std::vector<uint8_t>& m_kinds;  // the file's (the file outlives the task)
  Qor::QorPtr<Qor::IDSSoundBuffer> m_buffer;
  uint32_t m_baseFrequency = 0;
  CAnimAnchor m_anchor;
};

class CTaskTarget : public CTaskAnimTrack {
public:
  explicit CTaskTarget(boost::shared_ptr<const CAnimationFile> file);

  void Update() override;
  // Puts the window's drawer into its collect or hide mode for this frame and hands it the
  // frame's record.
  void Draw() override;

  // An empty drawer still counts: the track advances without acting on anything.
  void SetDrawer(const boost::shared_ptr<CADraw>& drawer) {
    m_drawer = drawer;
    m_hasDrawer = true;
  }

private:
  const std::vector<uint8_t>& m_kinds;  // the file's (the file outlives the task)
  boost::shared_ptr<CADraw> m_drawer;
  bool m_hasDrawer = false;
};

class CTaskBack : public CTaskAnimTrack {
public:
  explicit CTaskBack(boost::shared_ptr<const CAnimationFile> file);
  ~CTaskBack() override;

  void Update() override;
  // Fills the screen with the frame's colour (kinds 2 and 3), whatever the flags.
  void Draw() override;

  Qor::CGDraw* GetDrawer() const { return m_drawer.get(); }

private:
  const std::vector<uint8_t>& m_kinds;  // the file's (the file outlives the task)
  std::unique_ptr<Qor::CGDraw> m_drawer;
  Qor::RECT m_source {0, 0, 15, 15};
  Qor::RECT m_destination {0, 0, 639, 479};
};

class CTaskAnimation : public Qor::CTask {
public:
  static constexpr int kPriority = 1;

  CTaskAnimation();
  // Ends every sub-task, running or not.
  ~CTaskAnimation() override;

  // The file of a number: its digits padded with "0" to five ("00007.amb"); 0 and below give
  // "00000.amb".
  static std::string FileName(int number);
  bool Load(int number);
  // Loads "Data\Anim\" + name and makes the sub-tasks (none when the file does not load).
  bool LoadFile(const std::string& name);
  // The window's image drawer for the threads, sounds and target (the back does without).
  void SetDrawer(const boost::shared_ptr<CADraw>& drawer);
  void Start(bool loop, bool keep);
  void EndSubTasks();

  void Update() override;
  void Draw() override {}

  const std::string& GetName() const { return m_name; }
  bool IsLoop() const { return m_loop; }
  bool IsRunning() const { return m_running; }
  const boost::shared_ptr<CAnimationFile>& GetFile() const { return m_file; }
  const std::vector<boost::shared_ptr<CTaskThread>>& GetThreads() const { return m_threads; }
  const std::vector<boost::shared_ptr<CTaskSound>>& GetSounds() const { return m_sounds; }
  const boost::shared_ptr<CTaskTarget>& GetTarget() const { return m_target; }
  const boost::shared_ptr<CTaskBack>& GetBack() const { return m_back; }

private:
  void MakeSubTasks();

  boost::shared_ptr<CAnimationFile> m_file;
  int m_frameCount = 0;
  int m_threadCount = 0;
  int m_soundTrackCount = 0;
  bool m_hasTarget = false;
  bool m_hasBack = false;
  std::vector<boost::shared_ptr<CTaskThread>> m_threads;
  std::vector<boost::shared_ptr<CTaskSound>> m_sounds;
  boost::shared_ptr<CTaskTarget> m_target;
  boost::shared_ptr<CTaskBack> m_back;
  std::string m_name;
  bool m_loop = false;
  bool m_running = false;
  bool m_keep = true;
};
