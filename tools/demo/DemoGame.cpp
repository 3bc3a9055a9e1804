#include "tools/demo/DemoGame.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "tests/support/MapWriter.h"
#include "tests/support/VrbAssembler.h"
#include "tools/demo/ChipSet.h"
#include "tools/demo/Effects.h"
#include "tools/demo/Message.h"
#include "tools/demo/Sparkle.h"
#include "tools/demo/Pictures.h"
#include "tools/demo/Sounds.h"
#include "tools/demo/Videos.h"
#include "tools/demo/World.h"

namespace Demo {

namespace {

namespace fs = std::filesystem;
using QorTest::VrbEventRecord;
using QorTest::VrbScript;

// The settings. The window shows the 640 x 480 picture one and a half times as large.
// The alpha video plug-in plays ".avd" files as AVI.
constexpr const char* kSystemIni =
    "[Game]\r\nTitle=Tav Demo\r\n"
    "[Video]\r\nPlugin1=LumvidPlugin.dll\r\nFormat1=avi\r\nPlugin2=End\r\n";
constexpr const char* kGameIni =
    "[General]\r\nFullScreen=no\r\nFPSShow=no\r\nScreenSize=1\r\nDisplayDepth=32\r\nTextureDepth=32\r\n";

// Pages of a character's record: page 0 walks (its parallel function runs), page 1 stands
// still while the player talks to it.
constexpr int32_t kWalkingPage = 0;
constexpr int32_t kStillPage = 1;
constexpr int32_t kNone = -1;
// Floor data of a cell that walking map events keep out of.
constexpr uint8_t kEventsKeepOut = 0x80;
// The usual step speed, in tenths of a pixel per frame.
constexpr int32_t kUsualSpeed = 20;
// The player is a little quicker: a step in 10 frames.
constexpr int32_t kPlayerSpeed = 32;

// --- files ---------------------------------------------------------------------------------------

void WriteFile(const fs::path& root, const std::string& relative, const void* data, size_t size) {
  const fs::path path = root / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const fs::path& root, const std::string& relative, const std::vector<uint8_t>& bytes) {
  WriteFile(root, relative, bytes.data(), bytes.size());
}

void WriteFile(const fs::path& root, const std::string& relative, const std::string& text) {
  WriteFile(root, relative, text.data(), text.size());
}

// "0001" for map 1: the names of a map's files.
std::string MapName(int32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d", number);
  return name;
}

// --- checks --------------------------------------------------------------------------------------

const MapDesign& MapOf(int32_t number) {
  for (const MapDesign& map : Maps()) {
    if (map.number == number) return map;
  }
  throw std::runtime_error("no map " + std::to_string(number));
}

int32_t Width(const MapDesign& map) { return static_cast<int32_t>(map.art.front().size()); }
int32_t Height(const MapDesign& map) { return static_cast<int32_t>(map.art.size()); }

// Whether the player can stand on a cell: its topmost chip does not block.
bool PlayerCanStand(const MapDesign& map, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= Width(map) || y >= Height(map)) return false;
  const Tile tile = TileOf(map.art[static_cast<size_t>(y)][static_cast<size_t>(x)]);
  return !IsBlocking(tile.over ? *tile.over : tile.ground);
}

void Check(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error(what);
}

void CheckWorld() {
  for (const MapDesign& map : Maps()) {
    Check(!map.art.empty(), map.name + ": no rows");
    for (const std::string& row : map.art) Check(row.size() == map.art.front().size(), map.name + ": uneven rows");
    for (const Character& c : map.characters) {
      Check(PlayerCanStand(map, c.x, c.y) && !TileOf(map.art[static_cast<size_t>(c.y)][static_cast<size_t>(c.x)]).eventsKeepOut,
            map.name + ": " + c.name + " stands where it cannot");
    }
  }
  auto checkDestination = [](const Destination& to, const std::string& what) {
    Check(PlayerCanStand(MapOf(to.map), to.x, to.y), what + " leads onto a blocked cell");
  };
  checkDestination(Start(), "the start");
  for (const Exit& exit : Exits()) {
    const std::string what = MapOf(exit.map).name + " exit (" + std::to_string(exit.x) + ", " + std::to_string(exit.y) + ")";
    Check(PlayerCanStand(MapOf(exit.map), exit.x, exit.y), what + " cannot be reached");
    checkDestination(exit.to, what);
  }
}

// --- scripts -------------------------------------------------------------------------------------

// The global script: its function 0 runs when the game starts. It gives the player a picture
// and takes it to the first map, out of the black start-up screen.
VrbScript GlobalScript() {
  VrbScript script;
  // The two message windows every character speaks through, the window of the star burst and
  // the effect window.
  std::vector<uint8_t> kinds = MessageClassKinds();
  kinds.push_back(kSparkleWindowKind);
  script.ClassKinds(WithEffectWindow(kinds));
  VrbFunction& start = script.Function();
  SetGraphic(start, kPlayer, PictureOf(Figure::Hero));
  SetSpeed(start, kPlayer, kPlayerSpeed);
  ChangeMap(start, Start());
  start.Return();
  return script;
}

// A map's script: function 0 runs on entering the map; each character gets a start function
// (its picture, speed and first page), a talk function and, when it walks, a parallel walking
// function; each exit a function that changes the map when the player steps onto it.
class MapScript {
public:
  explicit MapScript(const MapDesign& map) : m_map(map) { m_script.Counts(map.mapInts, 0, 0); }

  VrbScript Build() {
    // Entering the map: its music starts.
    const std::string music = MusicOf(m_map.number).file;
    Add(0, [&music](VrbFunction& f) { PlayMusic(f, music, 0); });
    const int32_t exitStart = Add(0, [](VrbFunction& f) { SetWalkOn(f, kSelf, true); });
    for (const Character& c : m_map.characters) AddCharacter(c);
    for (const Exit& exit : Exits()) {
      if (exit.map != m_map.number) continue;
      const int32_t change = Add(0, [&exit](VrbFunction& f) { ChangeMap(f, exit.to); });
      VrbEventRecord record = Place(exit.x, exit.y);
      record.startFunction = exitStart;
      // Trigger 2 runs when the player steps onto a walk-on event.
      record.pages = {{kNone, kNone, change, kNone, kNone, kNone}};
      m_script.NumberedEvent(record);
    }
    return m_script;
  }

private:
  // Appends a function with the body and a return; gives its number.
  int32_t Add(int16_t locals, const std::function<void(VrbFunction&)>& body) {
    VrbFunction& f = m_script.Function(0, locals);
    if (body) body(f);
    f.Return();
    return m_next++;
  }

  static VrbEventRecord Place(int32_t x, int32_t y) {
    VrbEventRecord record;
    record.x = static_cast<uint16_t>(x);
    record.y = static_cast<uint16_t>(y);
    return record;
  }

  void AddCharacter(const Character& c) {
    const bool walks = c.walk != Character::Walk::Stand;
    const int32_t start = Add(0, [&c, walks](VrbFunction& f) {
      SetGraphic(f, kSelf, PictureOf(c.figure));
      if (c.speedTenths != kUsualSpeed) SetSpeed(f, kSelf, c.speedTenths);
      if (c.alpha != 255) FadeTo(f, kSelf, c.alpha, 0);
      if (c.onStart) c.onStart(f);
      if (walks) SetPage(f, kSelf, kWalkingPage);
    });
    const int32_t talk = Add(1, [&c, walks](VrbFunction& f) {
      PlaySound(f, TalkChime().file, false);
      if (walks) SetPage(f, kSelf, kStillPage);
      if (c.onTalk) c.onTalk(f);
      if (walks) SetPage(f, kSelf, kWalkingPage);
    });
    int32_t walk = kNone;
    if (c.walk == Character::Walk::Wander) {
      walk = Add(1, [](VrbFunction& f) {
        StepRandomly(f, kSelf);
        WaitForWalk(f, kSelf);
        WaitAbout(f, 600, 1200);
      });
    } else if (c.walk == Character::Walk::Patrol) {
      walk = Add(0, [&c](VrbFunction& f) {
        MoveTo(f, kSelf, c.patrolX, c.y);
        WaitForWalk(f, kSelf);
        Wait(f, 900);
        MoveTo(f, kSelf, c.x, c.y);
        WaitForWalk(f, kSelf);
        Wait(f, 900);
      });
    }
    VrbEventRecord record = Place(c.x, c.y);
    record.startFunction = start;
    // Trigger 1: talked to; trigger 4: the parallel function, repeated while the page is on.
    record.pages = {{kNone, talk, kNone, kNone, walk, kNone}, {kNone, talk, kNone, kNone, kNone, kNone}};
    m_script.NumberedEvent(record);
  }

  const MapDesign& m_map;
  VrbScript m_script;
  int32_t m_next = 0;
};

// --- maps ----------------------------------------------------------------------------------------

std::vector<uint8_t> MapFile(const MapDesign& map) {
  QorTest::MapFileWriter writer(static_cast<int16_t>(Width(map)), static_cast<int16_t>(Height(map)));
  for (int32_t y = 0; y < Height(map); ++y) {
    for (int32_t x = 0; x < Width(map); ++x) {
      const Tile tile = TileOf(map.art[static_cast<size_t>(y)][static_cast<size_t>(x)]);
      writer.Cell(0, 0, x, y, {kChipSetFile, tile.ground, 0});
      if (tile.over) writer.Cell(0, 1, x, y, {kChipSetFile, *tile.over, 0});
      if (tile.tree && y > 0) writer.Cell(0, 2, x, y - 1, {kChipSetFile, SheetChip(Block::TreeCrown), 0});
      writer.FloorByte(0, x, y, tile.eventsKeepOut ? kEventsKeepOut : 0);
    }
  }
  for (const Exit& exit : Exits()) {
    if (exit.map == map.number) writer.FloorByte(0, exit.x, exit.y, kEventsKeepOut);
  }
  return writer.Bytes();
}

}  // namespace

void WriteDemoGame(const std::string& folder) {
  CheckWorld();
  const fs::path root(folder);
  WriteFile(root, "System.ini", std::string(kSystemIni));
  WriteFile(root, "Game.ini", std::string(kGameIni));
  WriteFile(root, "style.css", MessageStyleSheet());
  WriteFile(root, kSparkleAnimationFile, SparkleAnimation());
  WriteFile(root, kSparklePicture, SparklePicture().ToBmp());
  WriteFile(root, kChimeSound, ChimeWav());
  WriteFile(root, kVillageVideo, VillageVideo());
  WriteFile(root, kOrbVideo, OrbVideo());

  WriteFile(root, "Data/Map/global.vrb", GlobalScript().Build());
  for (const MapDesign& map : Maps()) {
    WriteFile(root, "Data/Map/" + MapName(map.number) + ".map", MapFile(map));
    WriteFile(root, "Data/Map/" + MapName(map.number) + ".vrb", MapScript(map).Build().Build());
  }
  WriteFile(root, "Data/Chipset/" + MapName(kChipSetFile) + ".chip", ChipSetFile());
  for (const MapDesign& map : Maps()) {
    const SoundFile music = MusicOf(map.number);
    WriteFile(root, music.file, music.bytes);
  }
  const SoundFile chime = TalkChime();
  WriteFile(root, chime.file, chime.bytes);

  WriteFile(root, kSheetPicture, ChipSheet().ToBmp());
  WriteFile(root, kWaterPicture, WaterFrames().ToBmp());
  for (Figure figure : {Figure::Hero, Figure::Villager, Figure::Girl, Figure::Cat, Figure::Slime, Figure::Sage,
                        Figure::Ghost}) {
    WriteFile(root, PictureOf(figure), CharacterSheet(figure).ToBmp());
  }
  WriteFile(root, kEmblemPicture, EmblemPicture().ToBmp());
  WriteFile(root, kWaterAnimation, WaterAnimationTable());
  WriteFile(root, kCatAnimation, CatAnimationTable());
  WriteFile(root, kEffectFile, EffectSource());
  for (int number : {1, 2}) {
    WriteFile(root, "Transition/Transitions" + MapName(number).substr(2) + ".bmp", RuleImageBmp(number));
  }
}

}  // namespace Demo
