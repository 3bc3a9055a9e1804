// The window test bed with a stand-in sound module whose buffers journal what the animation's
// sound tracks ask of them, and helpers that write animation files into the game folder.
#pragma once

#include <string>

#include "game/SubSystem/anim/TaskAnimation.h"
#include "tests/script/windows/WindowTestBed.h"
#include "tests/support/AnimWriter.h"
#include "tests/support/FakeSound.h"

namespace QorTest {

class AnimTestBed : public WindowTestBed {
protected:
  void SetUp() override {
    WindowTestBed::SetUp();
    sound = new FakeSoundModule();
    help->AttachRoot(Qor::MODULE_DS, sound);
    sound->Release();
  }

  void WriteAnim(const std::string& name, const AnimWriter& anim) {
    folder.WriteFile("Data/Anim/" + name, anim.Bytes());
    Qor::CFileCache::Get().Reset();
  }
  // A loaded and started animation without a window (anchor mode 0).
  boost::shared_ptr<CTaskAnimation> Play(const AnimWriter& anim, bool loop = false,
                                         const boost::shared_ptr<CADraw>& drawer = {}) {
    WriteAnim("test.amb", anim);
    auto task = NewTask<CTaskAnimation>();
    EXPECT_TRUE(task->LoadFile("test.amb"));
    task->SetDrawer(drawer);
    task->Start(loop, loop);
    return task;
  }
  // A window with a 64 x 32 image at (100, 50).
  CTaskVelWindow& ImageWindow(int k = 0) {
    WritePicture("img/face.bmp", 64, 32);
    CTaskVelWindow& w = Window(k);
    w.LoadImage("img/face.bmp");
    w.Place(100, 50);
    w.SetVisible(true);
    return w;
  }

  FakeSoundModule* sound = nullptr;  // held by the module holder
};

}  // namespace QorTest
