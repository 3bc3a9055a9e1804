/*
 * Tests the task manager's frame pass, in which the current system updates first, then each task
 * updates and each task draws, all in ascending priority order. Every override writes to one
 * shared log, and each test compares the exact order of updates, draws and destructor calls. Tasks
 * are created with new and never stored: they join the current manager's system when they are
 * constructed, so MakeCurrent must run before any task exists. The tests cover tasks that end, are
 * created or change priority during a pass, changes of system, and extra owners.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/Core/Task.h"

using Qor::CSystem;
using Qor::CTask;
using Qor::CTaskManager;

namespace {

// Written by the system, the tasks and the task destructors, and cleared before each step whose
// order is checked.
std::vector<std::string> g_log;

class TestSystem : public CSystem {
public:
  std::function<void()> onUpdate;
  void Update() override {
    g_log.push_back("system");
    if (onUpdate) onUpdate();
  }
  void Draw() override {}
};

class TestTask : public CTask {
public:
  TestTask(std::string taskName, int priority, std::function<void(TestTask&)> update = nullptr)
      : CTask(priority), name(std::move(taskName)), onUpdate(std::move(update)) {}
  // Logging the destructor shows exactly when the manager releases a task.
  ~TestTask() override { g_log.push_back("~" + name); }
  void Update() override {
    g_log.push_back("u:" + name);
    if (onUpdate) onUpdate(*this);
  }
  void Draw() override { g_log.push_back("d:" + name); }

  std::string name;
  std::function<void(TestTask&)> onUpdate;
};

class TaskTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_log.clear();
    // The system is built inside the factory the manager is given, and only a raw pointer is kept
    // so that the tests can inspect its tasks.
    manager.ChangeSystem([this] { system = new TestSystem; });
    g_log.clear();
    manager.MakeCurrent();
  }
  // Returns the log of one update pass followed by one draw pass.
  std::vector<std::string> Frame() {
    g_log.clear();
    manager.Update();
    manager.Draw();
    return g_log;
  }

  CTaskManager manager;
  TestSystem* system = nullptr;
};

using Log = std::vector<std::string>;

}  // namespace

// The order of the first frame is -1, 0, then the three tasks of priority 5 in the order they were
// created.
TEST_F(TaskTest, EqualPrioritiesKeepInsertionOrderAndMinusOneComesFirst) {
  new TestTask("a", 5);
  auto* b = new TestTask("b", 5);
  new TestTask("c", 5);
  new TestTask("back", -1);
  new TestTask("zero", 0);
  EXPECT_EQ(Frame(), (Log{"system", "u:back", "u:zero", "u:a", "u:b", "u:c", "d:back", "d:zero", "d:a", "d:b", "d:c"}));
  b->SetPriority(5);  // the same value: nothing moves
  EXPECT_EQ(Frame()[4], "u:b");
  // Raising b to 6 moves it behind every task of priority 5, so it now runs after c.
  b->SetPriority(6);
  EXPECT_EQ(Frame(), (Log{"system", "u:back", "u:zero", "u:a", "u:c", "u:b", "d:back", "d:zero", "d:a", "d:c", "d:b"}));
}

TEST_F(TaskTest, EndedTasksDrawOnceMoreAndAreErasedByTheNextPass) {
  new TestTask("self", 1, [](TestTask& t) { t.End(); });
  EXPECT_EQ(Frame(), (Log{"system", "u:self", "d:self"}));
  // The task that ended is released during the next update pass, without being updated or drawn
  // again.
  EXPECT_EQ(Frame(), (Log{"system", "~self"}));
  EXPECT_TRUE(system->GetTasks().empty());
}

TEST_F(TaskTest, TaskEndedEarlierInThePassIsNotUpdated) {
  TestTask* victim = nullptr;
  new TestTask("killer", 1, [&](TestTask&) { victim->End(); });
  victim = new TestTask("victim", 2);
  // The victim is released as soon as the killer ends it, before its own turn, and is neither
  // updated nor drawn.
  EXPECT_EQ(Frame(), (Log{"system", "u:killer", "~victim", "d:killer"}));
}

TEST_F(TaskTest, TasksMadeDuringThePassRunByWhereTheySort) {
  // Made by "a" (priority 10) while "b" (20) is its successor: "late" (30) sorts after the
  // successor and runs in this pass; "early" (15) sorts before it and waits for the next pass.
  new TestTask("a", 10, [](TestTask& t) {
    // On the first pass the log holds "system" and "u:a", a size of 2, so the two tasks are
    // created only once.
    if (t.name == "a" && g_log.size() < 3) {
      new TestTask("late", 30);
      new TestTask("early", 15);
      t.onUpdate = nullptr;
    }
  });
  new TestTask("b", 20);
  EXPECT_EQ(Frame(), (Log{"system", "u:a", "u:b", "u:late", "d:a", "d:early", "d:b", "d:late"}));
  EXPECT_EQ(Frame(), (Log{"system", "u:a", "u:early", "u:b", "u:late", "d:a", "d:early", "d:b", "d:late"}));
}

TEST_F(TaskTest, ResortedTaskIsNotUpdatedTwice) {
  // The mover goes from 1 to 11, behind "other" at 5, and is not reached again in the same pass.
  new TestTask("mover", 1, [](TestTask& t) { t.SetPriority(t.GetPriority() + 10); });
  new TestTask("other", 5);
  EXPECT_EQ(Frame(), (Log{"system", "u:mover", "u:other", "d:other", "d:mover"}));
}

TEST_F(TaskTest, SuccessorResortedDuringTheUpdateIsStillUpdatedOnce) {
  TestTask* successor = nullptr;
  // With second moved to 100, the next task updated is third, and second still runs once from its
  // new place.
  new TestTask("first", 1, [&](TestTask&) { successor->SetPriority(100); });
  successor = new TestTask("second", 2);
  new TestTask("third", 3);
  EXPECT_EQ(Frame(), (Log{"system", "u:first", "u:third", "u:second", "d:first", "d:third", "d:second"}));
}

TEST_F(TaskTest, SuccessorMovedAwayAndBackSkipsNoTaskOfItsPriority) {
  // Moving the successor to another priority and back puts it behind its equals: the tasks
  // that stood between are still updated in this pass, and nothing twice.
  TestTask* successor = nullptr;
  new TestTask("first", 2, [&](TestTask&) {
    successor->SetPriority(50);
    successor->SetPriority(2);
  });
  successor = new TestTask("second", 2);
  new TestTask("third", 2);
  new TestTask("fourth", 2);
  EXPECT_EQ(Frame(), (Log{"system", "u:first", "u:third", "u:fourth", "u:second", "d:first", "d:third", "d:fourth",
                          "d:second"}));
}

TEST_F(TaskTest, ChangingTheSystemFromATaskStopsThePassSafely) {
  // ChangeSystem is called from inside a running task's update.
  new TestTask("changer", 1, [this](TestTask&) { manager.ChangeSystem([this] { system = new TestSystem; }); });
  new TestTask("after", 2);
  g_log.clear();
  manager.Update();
  // Both tasks are released by the change; the running one only after its update returned.
  EXPECT_EQ(g_log, (Log{"system", "u:changer", "~after", "~changer"}));
  EXPECT_TRUE(manager.IsChanged());
  EXPECT_TRUE(system->GetTasks().empty());
}

TEST_F(TaskTest, ReturnSystemLeavesNoSystem) {
  new TestTask("t", 1);
  // ReturnSystem is called from the system's own update, so the task is released before it can be
  // updated.
  system->onUpdate = [this] { manager.ReturnSystem(); };
  g_log.clear();
  manager.Update();
  EXPECT_EQ(g_log, (Log{"system", "~t"}));
  EXPECT_FALSE(manager.HasSystem());
  manager.Draw();  // nothing current: nothing drawn
}

TEST_F(TaskTest, SecondOwnerKeepsAnErasedTaskAlive) {
  auto* task = new TestTask("held", 1, [](TestTask& t) { t.End(); });
  // A second owner through shared_from_this keeps the task object alive after the manager erases
  // it.
  boost::shared_ptr<CTask> holder = task->shared_from_this();
  Frame();
  Frame();
  EXPECT_TRUE(system->GetTasks().empty());
  // A use_count of 1 means that the manager has dropped its own reference.
  EXPECT_EQ(holder.use_count(), 1);
  g_log.clear();
  holder.reset();
  EXPECT_EQ(g_log, (Log{"~held"}));
}

TEST(TaskManager, ADestroyedManagerIsNoLongerCurrent) {
  {
    CTaskManager manager;
    manager.MakeCurrent();
    ASSERT_EQ(CTaskManager::GetCurrent(), &manager);
  }
  // Destroying the manager clears the current pointer, so GetCurrent returns nullptr rather than a
  // dangling address.
  EXPECT_EQ(CTaskManager::GetCurrent(), nullptr);
}
