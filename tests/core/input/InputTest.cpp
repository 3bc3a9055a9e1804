// The input object over a fake input module: configurations, joypad controls, extra bindings,
// the repeat timing on an injected clock, and what losing the foreground does.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "game/Core/Input.h"

namespace {

using Qor::CInput;
using Qor::IDIDevice;
using Qor::JoyState;
using Qor::KeyMode;

// The states the fake devices report; the test writes them between polls.
struct FakeWorld {
  // 256 key bytes; a byte of 0x80 marks a key as down, the value Key writes.
  std::array<uint8_t, 256> keyboard {};
  // Indexed by joypad device index; sized by Make.
  std::vector<JoyState> joypads;
  // Makes the keyboard's state read fail, while the joypads keep working.
  bool keyboardFails = false;
  // Counts FakeDevice destructions, one per device the input object gives back.
  int released = 0;
  bool uninitialized = false;
};

class FakeDevice : public Qor::CQorObject<IDIDevice> {
public:
  FakeDevice(FakeWorld& world, int joypad) : m_world(world), m_joypad(joypad) {}
  // A negative joypad index marks the keyboard.
  int32_t GetKind() override { return m_joypad < 0 ? Qor::DI_DEVICE_KEYBOARD : Qor::DI_DEVICE_JOYPAD; }
  bool Acquire() override { return true; }
  bool Unacquire() override { return true; }
  bool Poll() override { return true; }
  // Copies the world as it is at the time of the call, so a state written between polls shows on
  // the next poll. A buffer of the wrong size is refused.
  bool GetDeviceState(uint32_t size, void* data) override {
    if (m_joypad < 0) {
      if (size != 256 || m_world.keyboardFails) return false;
      std::memcpy(data, m_world.keyboard.data(), 256);
      return true;
    }
    if (size != sizeof(JoyState)) return false;
    // The index was checked against joypads.size() when the device was made, so joypads must not
    // shrink while devices exist.
    std::memcpy(data, &m_world.joypads[m_joypad], sizeof(JoyState));
    return true;
  }
  bool GetName(char*, uint32_t) override { return false; }
  ~FakeDevice() override { ++m_world.released; }

private:
  FakeWorld& m_world;
  int m_joypad;
};

class FakeDI : public Qor::CQorObject<Qor::IQorDI> {
public:
  explicit FakeDI(FakeWorld& world) : m_world(world) {}
  void* GetDirectInput() override { return m_initialized ? this : nullptr; }
  // The assignment's value makes Initialize always return true.
  bool Initialize(void*) override { return m_initialized = true; }
  void Uninitialize() override {
    m_initialized = false;
    m_world.uninitialized = true;
  }
  bool CreateKeyboard(IDIDevice** out) override {
    *out = new FakeDevice(m_world, -1);
    return true;
  }
  // Fails once index reaches joypads.size(); with Make(2), indices 0 and 1 succeed and 2 fails.
  bool CreateJoypad(uint32_t index, IDIDevice** out) override {
    if (index >= m_world.joypads.size()) return false;
    *out = new FakeDevice(m_world, static_cast<int>(index));
    return true;
  }
  // Accepts a null device and clears the caller's pointer after the release.
  void ReleaseDevice(IDIDevice** device) override {
    if (*device == nullptr) return;
    (*device)->Release();
    *device = nullptr;
  }

private:
  FakeWorld& m_world;
  bool m_initialized = false;
};

class InputTest : public ::testing::Test {
protected:
  // The clock and foreground queries are set after Init and read the fixture's fields, so a test
  // steers time and focus by changing now and foreground.
  void Make(int joypads) {
    world.joypads.assign(static_cast<size_t>(joypads), JoyState {});
    input = std::make_unique<CInput>(new FakeDI(world));
    ASSERT_TRUE(input->Init(nullptr));
    input->SetClock([this] { return now; });
    input->SetForegroundQuery([this] { return foreground; });
  }
  void Key(uint8_t code, bool down) { world.keyboard[code] = down ? 0x80 : 0; }

  FakeWorld world;
  std::unique_ptr<CInput> input;
  uint32_t now = 1000;
  bool foreground = true;
};

// IsPressed and IsReleased hold only on the poll where the key changes; IsHeld lasts while the key
// is down.
TEST_F(InputTest, KeyboardThroughConfigurationOne) {
  Make(0);
  EXPECT_EQ(input->GetDeviceCount(), 1u);
  Key(0x2C, true);  // Z: BTN1 of pad 1
  input->Poll();
  EXPECT_TRUE(input->IsPressed(4, 1));
  EXPECT_TRUE(input->IsHeld(4, 1));
  EXPECT_FALSE(input->IsReleased(4, 1));
  input->Poll();
  EXPECT_FALSE(input->IsPressed(4, 1));
  EXPECT_TRUE(input->IsHeld(4, 1));
  Key(0x2C, false);
  input->Poll();
  EXPECT_TRUE(input->IsReleased(4, 1));
  EXPECT_FALSE(input->IsHeld(4, 1));
  // The program's own defaults before "Game.ini": BTN3 is the left Shift, BTN4 the right Ctrl.
  Key(0x2A, true);
  Key(0x9D, true);
  input->Poll();
  EXPECT_TRUE(input->IsHeld(6, 1));
  EXPECT_TRUE(input->IsHeld(7, 1));
}

// Pad 0, control 16, pad 5 and mode 7 fall outside the accepted ranges and report false even with
// every key down.
TEST_F(InputTest, PadZeroAndOutOfRangeNeverReport) {
  Make(0);
  world.keyboard.fill(0x80);
  input->Poll();
  for (uint32_t b = 0; b < 16; ++b) EXPECT_FALSE(input->IsHeld(b, 0));
  EXPECT_FALSE(input->IsHeld(16, 1));
  EXPECT_FALSE(input->IsHeld(0, 5));
  EXPECT_FALSE(input->IsRepeated(16, 1));
  EXPECT_FALSE(input->Query(static_cast<KeyMode>(7), 0, 1));
}

TEST_F(InputTest, JoypadControlsAndMissingJoypads) {
  Make(2);
  EXPECT_EQ(input->GetDeviceCount(), 3u);
  Qor::KeyConfigTable config = input->GetKeyConfig();
  // Pad p reads device p. The checks below show device 2 reading world.joypads[0] and device 3
  // reading world.joypads[1].
  for (int pad = 1; pad < 4; ++pad) {
    for (uint8_t b = 0; b < 16; ++b) config[pad][b] = Qor::KeyAssign {static_cast<uint8_t>(pad), b};
  }
  input->SetKeyConfig(config);

  struct Case {
    int32_t x, y;
    bool up, down, left, right;
  };
  // An axis counts only beyond 500 either way: -501 is up, -500 is not. Both axes at 1000 give
  // down and right together.
  const Case cases[] = {
      {0, 0, false, false, false, false},     {0, -501, true, false, false, false},
      {0, -500, false, false, false, false},  {0, 501, false, true, false, false},
      {-1000, 0, false, false, true, false},  {1000, 1000, false, true, false, true},
  };
  for (const Case& c : cases) {
    world.joypads[0].lX = c.x;
    world.joypads[0].lY = c.y;
    input->Poll();
    EXPECT_EQ(input->IsHeld(0, 2), c.up) << c.x << "," << c.y;
    EXPECT_EQ(input->IsHeld(1, 2), c.down) << c.x << "," << c.y;
    EXPECT_EQ(input->IsHeld(2, 2), c.left) << c.x << "," << c.y;
    EXPECT_EQ(input->IsHeld(3, 2), c.right) << c.x << "," << c.y;
  }

  // Button b of the joypad is control 4 + b: BTN1 of pad 3 (joypad 2) is its button 0.
  world.joypads[1].rgbButtons[0] = 0x80;
  world.joypads[1].rgbButtons[11] = 0x80;
  input->Poll();
  EXPECT_TRUE(input->IsHeld(4, 3));
  EXPECT_TRUE(input->IsHeld(15, 3));
  EXPECT_FALSE(input->IsHeld(4, 2));

  // Pad 4 is configured on joypad 3, which does not exist: never pressed.
  for (uint32_t b = 0; b < 16; ++b) EXPECT_FALSE(input->IsHeld(b, 4));
}

// Out-of-range pads and control 16 are ignored, so 0x1C ends up holding no control of pad 1.
TEST_F(InputTest, ExtraBindingAddsToTheConfiguredKey) {
  Make(0);
  input->BindKey(1, 4, 0x39);  // Space also works as BTN1 of pad 1
  input->BindKey(0, 4, 0x1C);  // pads outside 1 to 4 are not stored
  input->BindKey(5, 4, 0x1C);
  input->BindKey(1, 16, 0x1C);
  Key(0x39, true);
  input->Poll();
  EXPECT_TRUE(input->IsPressed(4, 1));
  Key(0x39, false);
  Key(0x2C, true);
  input->Poll();
  EXPECT_TRUE(input->IsHeld(4, 1));
  Key(0x2C, false);
  Key(0x1C, true);
  input->Poll();
  for (uint32_t b = 0; b < 16; ++b) EXPECT_FALSE(input->IsHeld(b, 1)) << b;
  Key(0x1C, false);
  // A cleared binding leaves the key to its configurations only.
  input->ClearKeyBinding(0x39);
  Key(0x39, true);
  input->Poll();
  EXPECT_FALSE(input->IsHeld(4, 1));
}

TEST_F(InputTest, RepeatTiming) {
  Make(0);
  Key(0xC8, true);  // UP held
  // One query per frame of 16.67 ms: true on the first frame, at 512 ms, then every 64 ms.
  std::vector<int> frames;
  for (int frame = 0; frame < 45; ++frame) {
    // Frame n polls at 1000 + n*50/3 ms. The first frame with at least 512 ms since the press is n
    // = 31 (516 ms), reported as 32; later ones follow every 64 ms.
    now = 1000 + static_cast<uint32_t>(frame * 50 / 3);
    input->Poll();
    if (input->IsRepeated(0, 1)) frames.push_back(frame + 1);
  }
  EXPECT_EQ(frames, (std::vector<int> {1, 32, 36, 40, 44}));

  // Releasing resets the stage: the next press repeats at once.
  Key(0xC8, false);
  input->Poll();
  EXPECT_FALSE(input->IsRepeated(0, 1));
  Key(0xC8, true);
  input->Poll();
  EXPECT_TRUE(input->IsRepeated(0, 1));
  // No Poll between these queries: IsRepeated reads the clock itself. 512 ms after the press it
  // fires, then again 64 ms after that.
  now += 511;
  EXPECT_FALSE(input->IsRepeated(0, 1));
  now += 1;
  EXPECT_TRUE(input->IsRepeated(0, 1));
  now += 63;
  EXPECT_FALSE(input->IsRepeated(0, 1));
  now += 1;
  EXPECT_TRUE(input->IsRepeated(0, 1));
  EXPECT_TRUE(input->Query(KeyMode::Held, 0, 1));
}

TEST_F(InputTest, RepeatAcrossClockWrap) {
  Make(0);
  Key(0xC8, true);
  input->Poll();
  now = 0xFFFFFF00u;
  EXPECT_TRUE(input->IsRepeated(0, 1));
  // The clock wraps to 344, but 600 ms have passed since the previous query. Unsigned subtraction
  // still gives 600, which is past the 512 ms delay.
  now = 0xFFFFFF00u + 600;  // wrapped past zero
  EXPECT_TRUE(input->IsRepeated(0, 1));
}

// Losing focus reports each held control as released once and clears the keys. Regaining it while
// the keys are still down reports them pressed again.
TEST_F(InputTest, LosingTheForegroundReleasesOnce) {
  Make(1);
  Qor::KeyConfigTable config = input->GetKeyConfig();
  config[1][4] = Qor::KeyAssign {1, 4};
  input->SetKeyConfig(config);
  Key(0x2C, true);
  world.joypads[0].rgbButtons[0] = 0x80;
  input->Poll();
  ASSERT_TRUE(input->IsHeld(4, 1));
  ASSERT_TRUE(input->IsHeld(4, 2));

  foreground = false;
  input->Poll();
  EXPECT_TRUE(input->IsReleased(4, 1));
  EXPECT_TRUE(input->IsReleased(4, 2));
  EXPECT_FALSE(input->IsKeyDown(0x2C));
  EXPECT_FALSE(input->IsRepeated(4, 1));
  input->Poll();
  EXPECT_FALSE(input->IsReleased(4, 1));
  EXPECT_FALSE(input->IsHeld(4, 1));

  foreground = true;
  input->Poll();
  EXPECT_TRUE(input->IsPressed(4, 1));
  EXPECT_TRUE(input->IsPressed(4, 2));
}

// Without a foreground query, the window is treated as not in the foreground, so no key reads as
// held.
TEST_F(InputTest, NoForegroundQueryMeansNoInput) {
  Make(0);
  input->SetForegroundQuery(nullptr);
  Key(0x2C, true);
  input->Poll();
  EXPECT_FALSE(input->IsHeld(4, 1));
}

// When the keyboard read fails, its previous state is kept, so Z still reads as held even though
// it was let go.
TEST_F(InputTest, FailedReadKeepsTheLastKeyboardState) {
  Make(0);
  Key(0x2C, true);
  input->Poll();
  world.keyboardFails = true;
  Key(0x2C, false);
  input->Poll();
  EXPECT_TRUE(input->IsHeld(4, 1));
}

TEST_F(InputTest, DestructionGivesEverythingBack) {
  Make(2);
  input.reset();
  // One keyboard and two joypads.
  EXPECT_EQ(world.released, 3);
  EXPECT_TRUE(world.uninitialized);
}

TEST(InputTableTest, QueryTableOrder) {
  FakeWorld world;
  CInput input(new FakeDI(world));
  ASSERT_TRUE(input.Init());
  bool foreground = true;
  input.SetForegroundQuery([&] { return foreground; });
  world.keyboard[0xC8] = 0x80;
  input.Poll();
  // The table is indexed in KeyMode order: pressed, held, released, repeat.
  EXPECT_TRUE(CInput::KeyQueryTable[0](input, 0, 1));   // pressed
  EXPECT_TRUE(CInput::KeyQueryTable[1](input, 0, 1));   // held
  EXPECT_FALSE(CInput::KeyQueryTable[2](input, 0, 1));  // released
  EXPECT_TRUE(CInput::KeyQueryTable[3](input, 0, 1));   // repeat
  // The singleton is this input object.
  EXPECT_EQ(CInput::GetSingleton(), &input);
}

// Without a root, Init fails and no device is made.
TEST(InputTableTest, InitFailsWithoutRoot) {
  CInput input(nullptr);
  EXPECT_FALSE(input.Init());
  EXPECT_EQ(input.GetDeviceCount(), 0u);
}

}  // namespace
