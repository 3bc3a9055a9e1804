// Shared pieces of the text tests: a game folder as root, a clean style table, a page to lay
// out into, a short description of a command list, and a keyboard that tests press.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/Core/FileCache.h"
#include "game/Core/Path.h"
#include "game/Drawing/TextLayout.h"
#include "game/Drawing/TextStyle.h"
#include "platform/files/GameFiles.h"
#include "tests/support/FakeKeyboard.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TempGameFolder.h"

namespace TextTest {

// "ＭＳ ゴシック", the default face.
inline const std::string kGothic = "\x82l\x82r \x83S\x83V\x83""b\x83N";
// "あいう"
inline const std::string kAiu = "\x82\xA0\x82\xA2\x82\xA4";
// "ソ" (trail byte 0x5C, a backslash) and "ポ" (trail byte 0x7C, a bar)
inline const std::string kSo = "\x83\x5C";
inline const std::string kPo = "\x83\x7C";

class GameFolderTest : public QorTest::ProcessFixture {
protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    EnterGameFolder(folder.Path());
  }

  QorTest::TempGameFolder folder;
};

// A page of 320 x 240 with the default attributes.
class PageTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    page.width = 320;
    page.height = 240;
    page.canvas = std::make_shared<Qor::CGOutStr>(page.width, page.height);
  }
  // Lays a text out as a fresh page.
  void Lay(const std::string& text) {
    page.commands.clear();
    page.canvas->Clear();
    layout = std::make_unique<Qor::TextLayout>(page);
    layout->Layout(text, nullptr);
  }
  Qor::SIZE Measure(const std::string& text) {
    Qor::SIZE size;
    page.commands.clear();
    Qor::TextLayout measurer(page);
    measurer.Layout(text, &size);
    return size;
  }
  std::vector<const Qor::CCommandOutText*> Texts() const {
    std::vector<const Qor::CCommandOutText*> out;
    for (const auto& c : page.commands) {
      if (auto* t = dynamic_cast<const Qor::CCommandOutText*>(c.get())) out.push_back(t);
    }
    return out;
  }

  Qor::TextPage page;
  std::unique_ptr<Qor::TextLayout> layout;
};

// The command list in short: "T" a character cell, "W<frames>" a time wait, "K" a key wait,
// "I" an image, separated by spaces.
inline std::string Describe(const Qor::CommandList& commands) {
  std::string out;
  for (const auto& c : commands) {
    if (!out.empty()) out += ' ';
    if (dynamic_cast<const Qor::CCommandOutText*>(c.get()))
      out += 'T';
    else if (auto* w = dynamic_cast<const Qor::CCommandTimeWait*>(c.get()))
      out += "W" + std::to_string(w->GetFrames());
    else if (dynamic_cast<const Qor::CCommandKeyWait*>(c.get()))
      out += 'K';
    else if (dynamic_cast<const Qor::CCommandOutImage*>(c.get()))
      out += 'I';
    else
      out += '?';
  }
  return out;
}

// The input object on the fake keyboard, with pad 1's default keys (BTN1 Z, BTN2 X, BTN3 left
// Shift, UP the up arrow).
class TestInput {
public:
  static constexpr uint8_t kBtn1 = 0x2C;
  static constexpr uint8_t kBtn2 = 0x2D;
  static constexpr uint8_t kBtn3 = 0x2A;
  static constexpr uint8_t kUp = 0xC8;

  // Sets the keys down (others up) and polls, as the frame does before its update pass.
  void Poll(std::initializer_list<uint8_t> down = {}) {
    m_keyboard.ReleaseAll();
    for (uint8_t k : down) m_keyboard.Key(k, true);
    m_keyboard.Poll();
  }

private:
  QorTest::FakeKeyboard m_keyboard;
};

}  // namespace TextTest
