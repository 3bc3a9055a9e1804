// A game folder with everything the map area needs: the log, the settings, a module holder with
// the real standard module (BMP decoding) and a stand-in drawing module (textures in memory,
// renderers that record their draw calls), the texture loader, the script manager, a task
// manager with an idle system and an input object over a fake keyboard.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <boost/make_shared.hpp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/Core/Common.h"
#include "game/Core/FileCache.h"
#include "game/Core/GDebug.h"
#include "game/Core/Input.h"
#include "game/Core/Path.h"
#include "game/Core/QorHelp.h"
#include "game/Core/Task.h"
#include "game/Drawing/TextureLoader.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/system/GameOps.h"
#include "game/SubSystem/script/variables/VelVariable.h"
#include "platform/files/GameFiles.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/FakeD3D.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/FakeKeyboard.h"
#include "tests/support/LogLines.h"
#include "tests/support/MapWriter.h"
#include "tests/support/TempGameFolder.h"
#include "tests/support/VrbAssembler.h"

namespace QorTest {

class MapIdleSystem : public Qor::CSystem {
public:
  void Update() override {}
  void Draw() override {}
};

// Keyboard codes of pad 1's default configuration.
inline constexpr uint8_t kKeyUp = 0xC8;
inline constexpr uint8_t kKeyDown = 0xD0;
inline constexpr uint8_t kKeyLeft = 0xCB;
inline constexpr uint8_t kKeyRight = 0xCD;
inline constexpr uint8_t kKeyButton1 = 0x2C;

class MapTestBed : public ProcessFixture {
protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    EnterGameFolder(folder.Path());
    log = std::make_unique<Qor::CGDebug>(folder.Path());
    common = std::make_unique<CCommon>();
    help = std::make_unique<Qor::CQorHelp>(folder.Path(), std::string(QOR_BIN_DIR) + "/System");
    if (Qor::IQorInterface* std = help->LoadModule(Qor::MODULE_STD)) {
      help->AttachRoot(Qor::MODULE_STD, std);
      std->Release();
    }
    d3d = new FakeD3D();
    help->AttachRoot(Qor::MODULE_D3D, d3d);
    d3d->Release();
    textures = std::make_unique<Qor::CTextureLoader>();
    input = std::make_unique<Qor::CInput>(NewKeyboardRoot(keys));
    input->Init(nullptr);
    input->SetForegroundQuery([] { return true; });
    InstallGameOps();
    manager = std::make_unique<CScriptManager>();
    tasks = std::make_unique<Qor::CTaskManager>();
    tasks->MakeCurrent();
    tasks->ChangeSystem([] { new MapIdleSystem; });
  }

  void TearDown() override {
    tasks.reset();
    manager.reset();
    input.reset();
    textures.reset();
    help.reset();
    common.reset();
    log.reset();
    ProcessFixture::TearDown();
  }

  void WriteMap(int number, const MapFileWriter& map) {
    folder.WriteFile("Data/Map/" + CTaskMap::MakeMapFileName(number), map.Bytes());
    Qor::CFileCache::Get().Reset();
  }
  void WriteChipSet(int number, const ChipSetWriter& chips) {
    char name[32];
    std::snprintf(name, sizeof name, "data/Chipset/%04d.chip", number);
    folder.WriteFile(name, chips.Bytes());
  }
  // A 32-bit picture of one colour.
  void WritePicture(const std::string& name, uint32_t width, int32_t height, uint32_t argb = 0xFFFFFFFFu) {
    BmpWriter bmp(width, height, 32);
    bmp.Pixels(std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), argb));
    folder.WriteFile(name, bmp.Bytes());
  }
  void WriteScript(const std::string& name, const VrbScript& script) {
    folder.WriteFile("Data/Map/" + name, script.Build());
    Qor::CFileCache::Get().Reset();
  }
  // The global script (by default one empty function) loaded into the manager.
  void LoadGlobal(const VrbScript& script) {
    WriteScript("global.vrb", script);
    manager->LoadGlobalScript(Qor::MakePath(Qor::FolderKind::Map, "global.vrb"));
  }
  void LoadEmptyGlobal() {
    VrbScript global;
    global.Function().Return();
    LoadGlobal(global);
  }

  // The keyboard as the next poll sees it.
  void Hold(uint8_t key, bool down = true) { keys[key] = down ? 0x80 : 0; }
  void ReleaseAll() { keys.fill(0); }
  // One frame: input poll, then the update pass.
  void Frame() {
    input->Poll();
    tasks->Update();
  }
  void DrawFrame() { tasks->Draw(); }

  // Chip set 0: one 256 x 256 sheet; chip 0 lets everything pass, chip 1 blocks every direction,
  // chip 2 blocks leaving and entering to the right and left.
  void WriteBasicChipSet() {
    WritePicture("chips.bmp", 256, 256, 0xFF00FF00u);
    ChipSetWriter chips;
    chips.Image("chips.bmp").Record(1, {0, 1, 0, 255, 0x0F, 0}).Record(2, {0, 2, 0, 255, 0x0C, 0});
    WriteChipSet(0, chips);
  }
  // A map whose floor 0 layer 0 is all chip 0.
  static MapFileWriter OpenMap(int16_t width, int16_t height) {
    MapFileWriter map(width, height);
    map.Fill(0, 0, {0, 0, 0});
    return map;
  }
  // Writes the map and its script and changes to it, as the scripted map change does.
  void Enter(int number, const MapFileWriter& map, const VrbScript& script) {
    WriteMap(number, map);
    WriteScript(CTaskMap::MakeMapFileName(number).substr(0, 4) + ".vrb", script);
    manager->ChangeMap(number, false, nullptr);
  }
  // The player event with a 96 x 128 character (32 x 32 frames), as the map system makes it.
  CTaskEventBase& MakePlayer() {
    WritePicture("player.bmp", 96, 128, 0xFFFF0000u);
    manager->SetPlayerEvent(CTaskEventBase::CreatePlayer());
    Player().SetChara(boost::make_shared<CMapChara>("player.bmp", 0));
    return Player();
  }
  CTaskEventBase& Player() { return *manager->GetPlayerEvent(); }
  // The ground of the tests where the player meets events: the basic chip set, a 96 x 128
  // character picture "npc.bmp" for the events, and the player.
  void PrepareEventScene() {
    WriteBasicChipSet();
    WritePicture("npc.bmp", 96, 128);
    MakePlayer();
  }
  // A global script with n ints and an empty function 0.
  void LoadGlobalInts(int16_t ints) {
    VrbScript global;
    global.Counts(ints, 0, 0);
    global.Function().Return();
    LoadGlobal(global);
  }
  int32_t GlobalInt(size_t index) { return manager->GetGlobalVariables()->ints.at(index); }

  std::string Log() const { return folder.ReadFile("System.txt"); }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
  size_t LogCount(const std::string& text) const {
    const std::string all = Log();
    size_t count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
  }
  // Closes the log as the program's end does (a text that came again gets its count line) and
  // returns what it holds; a new, empty log takes its place.
  std::string CloseLog() {
    log.reset();
    std::string text = Log();
    log = std::make_unique<Qor::CGDebug>(folder.Path());
    return text;
  }

  TempGameFolder folder;
  std::array<uint8_t, 256> keys {};
  std::unique_ptr<Qor::CGDebug> log;
  std::unique_ptr<CCommon> common;
  std::unique_ptr<Qor::CQorHelp> help;
  FakeD3D* d3d = nullptr;  // held by the module holder
  std::unique_ptr<Qor::CTextureLoader> textures;
  std::unique_ptr<Qor::CInput> input;
  std::unique_ptr<CScriptManager> manager;
  std::unique_ptr<Qor::CTaskManager> tasks;
};

}  // namespace QorTest
