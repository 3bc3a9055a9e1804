// Script windows that play animations: the window methods, the busy rule and the save section.
#include <gtest/gtest.h>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/script/windows/WindowMethods.h"
#include "tests/map/animation/AnimTestBed.h"

namespace QorTest {
namespace {

class AnimationWindowTest : public AnimTestBed {
protected:
  // Animation number 7: one thread of three frames and a target track.
  void WriteSeven() {
    WritePicture("img/cell.bmp", 16, 16);
    AnimWriter anim(3);
    anim.Image("img/cell.bmp");
    const int thread = anim.Thread(0);
    AmbCell cell;
    cell.Source(0, 0, 16, 16).Dest(0, 0, 16, 16);
    anim.Cell(thread, 0, cell).CellCopy(thread, 1).CellCopy(thread, 2);
    anim.Target(0, AmbTarget {});
    WriteAnim("00007.amb", anim);
  }
};

TEST_F(AnimationWindowTest, AWindowIsBusyWhileItsOneShotAnimationPlays) {
  WriteSeven();
  CTaskVelWindow& w = ImageWindow();
  EXPECT_TRUE(Call(0, WindowMethod::SET_ANIMATION, {Arg::I(7), Arg::B(false)}));
  boost::shared_ptr<CTaskAnimation> animation = w.GetAnimation();
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->GetName(), "00007.amb");
  EXPECT_EQ(animation->GetTarget()->GetPriority(), 0);
  EXPECT_EQ(animation->GetThreads().at(0)->GetAnchorMode(), 1);  // the window's drawer
  // Three frames shown, then the pass that finds every track stopped ends the task; the window
  // stays busy until the next pass has taken the ended task out of the task set.
  int busyPasses = 0;
  while (w.IsBusy() && busyPasses < 10) {
    tasks->Update();
    ++busyPasses;
  }
  EXPECT_EQ(busyPasses, 5);
  EXPECT_TRUE(animation->IsEnded());
  EXPECT_FALSE(w.GetAnimation());

  // A looping one never makes the window busy; stopping it ends it.
  EXPECT_TRUE(Call(0, WindowMethod::SET_ANIMATION, {Arg::I(7), Arg::B(true)}));
  animation = w.GetAnimation();
  ASSERT_TRUE(animation);
  EXPECT_TRUE(animation->IsLoop());
  EXPECT_FALSE(w.IsBusy());
  for (int i = 0; i < 10; ++i) tasks->Update();
  EXPECT_TRUE(animation->IsRunning());
  EXPECT_TRUE(Call(0, WindowMethod::STOP_ANIMATION));
  EXPECT_TRUE(animation->IsEnded());
  EXPECT_FALSE(w.GetAnimation());
}

TEST_F(AnimationWindowTest, AttachingAnotherAnimationEndsThePreviousOne) {
  WriteSeven();
  CTaskVelWindow& w = ImageWindow();
  w.SetAnimation(7, true);
  boost::shared_ptr<CTaskAnimation> first = w.GetAnimation();
  boost::shared_ptr<CTaskThread> firstThread = first->GetThreads().at(0);
  w.SetAnimation(7, false);
  EXPECT_TRUE(first->IsEnded());
  EXPECT_NE(w.GetAnimation(), first);
  first.reset();
  tasks->Update();
  tasks->Update();
  EXPECT_TRUE(firstThread->IsEnded());  // sub-tasks go with their animation
}

TEST_F(AnimationWindowTest, AMissingFileEndsAtOnceOrStaysIdleWhenLooping) {
  CTaskVelWindow& w = ImageWindow();
  w.SetAnimation(99, false);
  EXPECT_TRUE(w.IsBusy());
  tasks->Update();  // ends itself; still in the task set
  EXPECT_TRUE(w.IsBusy());
  tasks->Update();
  EXPECT_FALSE(w.IsBusy());
  w.SetAnimation(99, true);
  tasks->Update();
  ASSERT_TRUE(w.GetAnimation());
  EXPECT_FALSE(w.IsBusy());
  EXPECT_EQ(w.GetAnimation()->GetName(), "00099.amb");

  // A window without an image places the cells from the origin; its target track still runs out.
  WriteSeven();
  CTaskVelWindow& bare = Window(1);
  bare.SetAnimation(7, false);
  EXPECT_EQ(bare.GetAnimation()->GetThreads().at(0)->GetAnchorMode(), 0);
  for (int i = 0; i < 5; ++i) tasks->Update();
  EXPECT_FALSE(bare.IsBusy());
}

TEST_F(AnimationWindowTest, TheAnimationSurvivesASaveAndALoad) {
  WriteSeven();
  CTaskVelWindow& w = ImageWindow();
  // Without an animation the section holds an empty name and a loop byte of 0.
  Qor::CSaveStream none;
  w.Save(none);
  w.SetAnimation(7, true);
  for (int i = 0; i < 2; ++i) tasks->Update();
  Qor::CSaveStream first;
  w.Save(first);
  EXPECT_EQ(first.GetData().size(), none.GetData().size() + std::string("00007.amb").size());

  Qor::CSaveStream reading;
  reading.WriteBytes(first.GetData().data(), first.GetData().size());
  auto restored = NewTaskForTest(reading);
  EXPECT_TRUE(reading.AtEnd());
  boost::shared_ptr<CTaskAnimation> animation = restored->GetAnimation();
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->GetName(), "00007.amb");
  EXPECT_TRUE(animation->IsLoop());
  EXPECT_TRUE(animation->IsRunning());
  EXPECT_EQ(animation->GetThreads().at(0)->GetFrame(), 0);  // from the start again
  EXPECT_EQ(animation->GetThreads().at(0)->GetAnchorMode(), 1);
  EXPECT_FALSE(restored->IsBusy());
  Qor::CSaveStream second;
  restored->Save(second);
  EXPECT_EQ(second.GetData(), first.GetData());

  // A one-shot animation is saved until the task set lets it go, the pass after it ended.
  restored->SetAnimation(7, false);
  for (int i = 0; i < 4; ++i) tasks->Update();
  Qor::CSaveStream ending;
  restored->Save(ending);
  EXPECT_EQ(ending.GetData().size(), first.GetData().size());
  tasks->Update();
  Qor::CSaveStream ended;
  restored->Save(ended);
  EXPECT_EQ(ended.GetData().size(), none.GetData().size());
  restored->End();
}

}  // namespace
}  // namespace QorTest
