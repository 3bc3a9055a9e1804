// Writes the seed corpus of every fuzz target from the fixture writers, so that each fuzzer
// starts from well-formed files of its reader:
//   write_fuzz_seeds <tests/fuzz folder>
// Each seed goes to <folder>/<reader>/corpus/<target>/<name>; the seeds are kept in the
// repository, and running the writer again gives the same bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ArchivePacker.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/MapWriter.h"
#include "tests/support/MidiWriter.h"
#include "tests/support/SaveFileWriter.h"
#include "tests/support/VrbAssembler.h"

using namespace QorTest;

namespace {

std::filesystem::path g_root;

// Builds the path <root>/<reader>/corpus/<target>/<name> from g_root, so main must set g_root
// before any seed function runs. Missing folders are created at every level, and trunc makes a
// rerun replace an older seed rather than append to it.
void Seed(const std::string& reader, const std::string& target, const std::string& name,
          const std::vector<uint8_t>& bytes) {
  const std::filesystem::path folder = g_root / reader / "corpus" / target;
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the string's bytes as they are, so a string built with an explicit length keeps its
// embedded zero bytes, as the plain markup seed needs.
void Seed(const std::string& reader, const std::string& target, const std::string& name, const std::string& text) {
  Seed(reader, target, name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Takes the prefix by value and appends the rest, so the caller's vector is left as it was. This
// puts the leading selector bytes some targets read before their real input.
std::vector<uint8_t> Prefixed(std::vector<uint8_t> prefix, const std::vector<uint8_t>& rest) {
  prefix.insert(prefix.end(), rest.begin(), rest.end());
  return prefix;
}

// Covers four kinds of entry: a path with backslashes, a lower-case path, a 2000-byte run of one
// letter, and an empty file, each passed in as pattern bytes or text.
ArchivePacker SmallArchive() {
  ArchivePacker packer;
  packer.Add("Data\\Map\\Map001.map", PatternBytes(300, 2));
  packer.Add("data\\database\\items.csv", "id,name\r\nint,string\r\n1,Herb\r\n2,Ether\r\n", true);
  packer.Add("style.css", std::string(2000, 'a'), true);
  packer.Add("empty.txt", "");
  return packer;
}

VrbScript SmallScript() {
  VrbScript script;
  script.Counts(4, 2, 2, 1, 1, 1);
  auto& counter = script.Function();
  // Function 0 adds 1 to global int 0 and yields, then jumps back to "top", so each frame raises
  // the counter by one.
  counter.Label("top")
      .Var(vrb::IntRef, VScope::Global, 0)
      .Var(vrb::IntValue, VScope::Global, 0)
      .Int(1)
      .Op(vrb::Add)
      .Op(vrb::AssignInt)
      .Yield()
      .JumpTo(vrb::Jump, "top");
  script.Function(1, 1, true).Int(7).Return();
  VrbEventRecord record;
  record.x = 2;
  record.y = 3;
  record.startFunction = 0;
  record.pages.push_back({0, -1, -1, -1, -1, -1});
  script.NumberedEvent(record);
  return script;
}

void ArchiveSeeds() {
  const auto archive = SmallArchive().Build();
  // The archive_index seed carries two leading bytes in front of the archive, while the
  // archive_entry seed below takes the bare archive.
  Seed("archive_index", "fuzz_archive_index", "archive", Prefixed({0x00, 0x10}, archive));
  Seed("archive_entry", "fuzz_archive_entry", "archive", archive);
  ArchivePacker big;
  // 66000 is just over 65536, so the plain entry is larger than any 16-bit size, next to a
  // 100000-byte entry.
  big.Add("big.bin", std::string(100000, 'x'), true);
  big.Add("plain.bin", PatternBytes(66000, 4));
  Seed("archive_entry", "fuzz_archive_entry", "blocks", big.Build());
}

void BmpSeeds() {
  // Each pixel list holds width times height values: 4 by 3 gives 12, and the 8-bit image has 6
  // indices into a three-colour palette.
  Seed("bmp", "fuzz_bmp", "rgb24", BmpWriter(4, 3, 24).Pixels(std::vector<uint32_t>(12, 0x00FF8040)).Bytes());
  Seed("bmp", "fuzz_bmp", "pal8", BmpWriter(3, 2, 8).Palette({0x000000, 0xFFFFFF, 0x0000FF}).Pixels({0, 1, 2, 2, 1, 0}).Bytes());
  Seed("bmp", "fuzz_bmp", "argb32", BmpWriter(2, 2, 32).Pixels({0xFF000000, 0x80FFFFFF, 0x00000000, 0xFF123456}).Bytes());
}

void ImageSeeds() {
  // A 5-pixel row at 24 bits is 15 bytes, which BMP rows pad to 16, so this seed includes row
  // padding. The 4-bit seed has 2 data bytes per row, padded to 4.
  Seed("images", "fuzz_images", "rgb24", BmpWriter(5, 3, 24).Pixels(std::vector<uint32_t>(15, 0x00336699)).Bytes());
  Seed("images", "fuzz_images", "pal4", BmpWriter(4, 2, 4).Palette({0x000000, 0xFFFFFF}).Pixels({0, 1, 1, 0, 1, 0, 0, 1}).Bytes());
  Seed("images", "fuzz_images", "argb32", BmpWriter(3, 2, 32).Pixels({0xFF000000, 0x80FFFFFF, 0, 0xFF123456, 1, 2}).Bytes());
}

void TextSeeds() {
  // Has a name row and a type row, two columns that differ only by case, a quoted field holding a
  // comma, short rows and an empty line.
  Seed("database", "fuzz_database", "items",
       "id,name,flag,Price,price\r\nint,string,bool,int,int\r\n5,Sword,TRUE,10,20\r\n7,\"Shield, big\"\r\n\r\n9,x\r\n");
  const std::string gameIni =
      "[General]\r\nFullScreen=no\r\nFPSShow=yes\r\nDisplayDepth=16\r\nTextureDepth=32\r\nScreenSize=2\r\n"
      "MaxCacheSize=32\r\nDXFullScreen=no\r\n[KeyConfig1]\r\nBTN1=0,0x2C\r\nBTN2=1,3\r\n";
  // The second archive entry climbs with "..", which the settings target requires to resolve
  // inside the game folder.
  const std::string systemIni =
      "[Graphics]\r\nPlugin1=Image.dll\r\n[Video]\r\nPlugin1=LumvidPlugin.dll\r\n[System]\r\nTitle=\x83\x65\x83X\x83g\r\n"
      "[Archive]\r\nFile1=Packages\\data.dat\r\nFile2=..\\outside.dat\r\n";
  Seed("ini", "fuzz_ini", "game", gameIni);
  // Starts with a line outside any section, then a key and value wrapped in spaces and quotes.
  Seed("ini", "fuzz_ini", "quoted", "General FullScreen\r\n[General]\r\n FullScreen = \"no\" \r\n");
  Seed("settings", "fuzz_settings", "game", gameIni);
  Seed("settings", "fuzz_settings", "system", systemIni);
  const std::string sheet =
      "default{font-size:20;font-color:#FFFFFF00;}\r\n/* note */ruby{font-face:\x82\x6C\x82\x72 "
      "\x83\x53\x83\x56\x83\x62\x83\x4E;font-weight:700;outline-size:2;shadow-color:#80000000;}// end\r\n";
  Seed("stylesheet", "fuzz_stylesheet", "sheet", sheet);
  // The first byte picks the alignment: 5 % 6 gives alignH 5, and 3 + 5 / 6 % 3 gives alignV 3.
  // The second byte is a line gap of 2.
  Seed("markup", "fuzz_markup", "styled", std::string("\x05\x02") + "\\f[ruby]Hello\\n\x82\xA0\x82\xA2\\w[10]end");
  // The explicit length of 2 keeps both zero bytes, giving alignH 0, alignV 3 and a line gap of 0.
  Seed("markup", "fuzz_markup", "plain", std::string("\x00\x00", 2) + "a b c\nd");
  for (const char* name : {"Data\\Map\\Map001.map", "../../etc/passwd", "\x83\x5C\x83\x89.TXT", "C:\\x",
                           "Plugins\\\x83/evil.dll", "a/./b/../c"}) {
    // The raw names hold path separators, so each seed file is named by the name's hash, reduced
    // below 100000.
    Seed("paths", "fuzz_paths", std::to_string(std::hash<std::string>()(name) % 100000), name);
  }
}

// Function bodies (no header) with each sequence the run loop runs as one step, in loops that
// cross the quit check, and calls into the functions the target adds.
void FastRouteSeeds() {
  // Drops the first four bytes of Bytes(), so the seed starts at the function's first instruction.
  auto body = [](const VrbFunction& f) {
    std::vector<uint8_t> bytes = f.Bytes();
    bytes.erase(bytes.begin(), bytes.begin() + 4);
    return bytes;
  };
  VrbFunction loop(0, 4, false);
  loop.Op(vrb::DeclString).I16(2).Op(vrb::DeclIntArray).I16(3);
  loop.Label("top").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU16).I16(700).Op(vrb::Lt)
      .JumpTo(vrb::JumpIfFalse, "out");
  // Adding 0x7FFFFFF0 to local 1 on every pass takes it past the 32-bit range on the second pass.
  loop.Var(vrb::IntRef, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU32).U32(0x7FFFFFF0u)
      .Op(vrb::Add).Op(vrb::AssignInt);
  loop.Int(1).Var(vrb::IntElementRef, VScope::Global, 0).Int(1).Var(vrb::IntElementRef, VScope::Global, 0).Int(3)
      .Op(vrb::Sub).Op(vrb::AssignInt);
  loop.Var(vrb::StringRef, VScope::Local, 2).Var(vrb::StringValue, VScope::Global, 0)
      .Var(vrb::StringValue, VScope::Local, 2).Op(vrb::Concat).Op(vrb::AssignString);
  loop.Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8).U8(5).Op(vrb::Xor).Op(vrb::Drop);
  loop.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::AssignInt);
  loop.Var(vrb::IntRef, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(1).Op(vrb::Add)
      .Op(vrb::AssignInt).JumpTo(vrb::Jump, "top");
  // While local 0 is at least local 1, the jump goes back to "out" itself, with no yield in
  // between.
  loop.Label("out").Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::Ge)
      .JumpTo(vrb::JumpIfTrue, "out").Yield();
  Seed("interpreter", "fuzz_fast_route", "sequences", body(loop));
  VrbFunction calls(0, 4, false);
  calls.Label("top").Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Call(0x80000001u)
      .Op(vrb::AssignInt).Call(0x80000003u).Int(4).Call(0x80000001u).Var(vrb::IntValue, VScope::Local, 5)
      .Op(vrb::PushU8).U8(2).Op(vrb::Mul).Return().JumpTo(vrb::Jump, "top");
  Seed("interpreter", "fuzz_fast_route", "calls", body(calls));
  VrbFunction kinds(0, 4, false);
  kinds.Var(vrb::BoolRef, VScope::Local, 0).Bool(true).Op(vrb::AssignBool).Var(vrb::IntRef, VScope::Local, 1)
      .Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8).U8(1).Op(vrb::Sub).Op(vrb::AssignInt)
      .Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(1).Op(vrb::Eq).JumpTo(vrb::JumpIfTrue, "end")
      .Label("end").Yield();
  Seed("interpreter", "fuzz_fast_route", "kinds", body(kinds));
  // Literals, locals and constants as operands; element values and references by constant and
  // variable index; strings compared; bools.
  VrbFunction operands(0, 4, false);
  operands.Op(vrb::DeclString).I16(2).Op(vrb::DeclBool).I16(3);
  operands.Label("top").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(40).Op(vrb::Lt)
      .JumpTo(vrb::JumpIfFalse, "out");
  operands.Var(vrb::StringRef, VScope::Local, 2).Var(vrb::StringValue, VScope::Local, 2).Str("ab").Op(vrb::Concat)
      .Op(vrb::AssignString);
  operands.Var(vrb::StringValue, VScope::Local, 2).Str("abab").Op(vrb::StrEq).JumpTo(vrb::JumpIfTrue, "skip");
  operands.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(3).Op(vrb::And).Var(vrb::IntElementRef, VScope::Global, 1)
      .Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntElement, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 1)
      .Op(vrb::Div).Op(vrb::PushU8).U8(7).Op(vrb::Mod).Op(vrb::AssignInt);
  // The "skip" label is reached by the string comparison at the line above, jumping past the
  // integer arithmetic when local 2 equals "abab".
  operands.Label("skip").Op(vrb::PushU8).U8(1).Var(vrb::StringElementRef, VScope::Global, 0).Str("e")
      .Op(vrb::AssignString);
  operands.Var(vrb::StringRef, VScope::Global, 1).Op(vrb::PushU8).U8(1).Var(vrb::StringElement, VScope::Global, 0)
      .Var(vrb::StringValue, VScope::Local, 2).Op(vrb::Concat).Op(vrb::AssignString);
  operands.Var(vrb::BoolRef, VScope::Local, 3).Var(vrb::BoolValue, VScope::Local, 3).Op(vrb::Not).Op(vrb::AssignBool);
  operands.Var(vrb::BoolValue, VScope::Local, 3).JumpTo(vrb::JumpIfFalse, "next");
  operands.Var(vrb::IntRef, VScope::Map, 0).Var(vrb::IntValue, VScope::Map, 0).Var(vrb::IntValue, VScope::Global, 2)
      .Op(vrb::Sub).Op(vrb::AssignInt);
  operands.Label("next").Var(vrb::IntRef, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(1)
      .Op(vrb::Add).Op(vrb::AssignInt).JumpTo(vrb::Jump, "top");
  operands.Label("out").Yield();
  Seed("interpreter", "fuzz_fast_route", "operands", body(operands));
}

void ScriptSeeds() {
  Seed("vrb", "fuzz_vrb", "script", SmallScript().Build());
  VrbFunction body(0, 0, false);
  body.Int(3).Int(4).Op(vrb::Add).Var(vrb::IntRef, VScope::Global, 1).Op(vrb::Not).Str("abc").Yield().Return();
  // Unlike the fast-route seeds, these keep the bytes from Bytes() whole.
  Seed("interpreter", "fuzz_interpreter", "arith", body.Bytes());
  VrbFunction calls(0, 0, false);
  calls.Call(0x80000001u).Call(0x80000002u).Return();
  Seed("interpreter", "fuzz_interpreter", "calls", calls.Bytes());
  FastRouteSeeds();

  SaveBlock block;
  block.ints = {1, 2, 3};
  block.strings = {"a", "\x82\xA0"};
  block.bools = {true};
  block.intArrays = {{4, 5}};
  SaveFileWriter shared;
  // Each call appends its section after the previous one, so the call order is the byte order of
  // the file.
  shared.Raw().U16(5).U32(0);
  shared.Block(block, false);
  // 0x3F sets bits 0 to 5, so kinds 0 to 5 each get a start of kind % 3. Since 0x3F >> 6 is 0, the
  // shared count is 1.
  Seed("shared_variables", "fuzz_shared_variables", "file", Prefixed({0x3F}, shared.Bytes()));

  SaveEvent player;
  player.x = 1;
  player.y = 1;
  SaveProcess process;
  process.id = 1;
  process.entry = 0x80000001u;
  process.frames.push_back(SaveProcess::Frame {});
  SaveFileWriter save;
  // The chain writes the save's sections one after another: a counter of 1, an empty exclusive
  // stack, map 1, no cache entries, the player event and no slots. A single process follows.
  save.Header().Block(block).Music().Counter(1).ExclusiveStack({}).Map(1).CacheCount(0).Event(player).SlotCount(0);
  save.ProcessCount(1).Process(process);
  Seed("save", "fuzz_save", "save", save.Bytes());

  // The event section of a save (map_save), and a window object's record with its slots empty
  // (window_save); each after the byte that picks the save version.
  SaveEvent event;
  event.number = 0;
  event.x = 2;
  event.y = 3;
  event.startFunction = 0;
  SaveFileWriter events;
  events.Event(event);
  // The map_save target reduces the first byte modulo 20, so 18 selects save version 18.
  Seed("map", "fuzz_map_save", "event", Prefixed({18}, events.Bytes()));
  ByteWriter window;
  window.U8(18);
  // i % 3 is 0 for i = 0, 3, 6, 9, 12 and 15, which gives six zeros and ten ones.
  for (int i = 0; i < 16; ++i) window.I32(i % 3 == 0 ? 0 : 1);
  window.CString("\\f[a]text");
  for (int i = 0; i < 8; ++i) window.U16(0);
  Seed("windows", "fuzz_window_save", "window", window.Data());
  // A second version byte, 13, followed by 48 zero bytes, covers an older layout.
  Seed("windows", "fuzz_window_save", "old", Prefixed({13}, std::vector<uint8_t>(48, 0)));
}

void MidiSeeds() {
  Seed("midi", "fuzz_midi", "chord", ChordMidiFile(240));
  // Format 1: a tempo track, then a track with running status and a system-exclusive message.
  MidiTrack tempo;
  // A tempo meta value is in microseconds per quarter note, so 400000 means 150 beats per minute.
  tempo.Tempo(0, 400000).End(0);
  MidiTrack notes;
  // The event at delta 120 has no status byte, so it relies on running status from the note-on
  // before it: note 67 at velocity 90. In the system-exclusive message, the length 3 covers 0x7E,
  // 0x7F and the closing 0xF7.
  notes.Program(0, 1, 40).NoteOn(0, 1, 64, 90).Event(120, {67, 90}).Event(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7});
  notes.NoteOff(240, 1, 64).NoteOff(0, 1, 67).End(10);
  Seed("midi", "fuzz_midi", "tracks", MakeMidiFile(1, 96, {tempo, notes}));
}

// The image a table names need not exist: a missing one gives the blank image.
void FrameAnimSeeds() {
  Seed("frameanim", "fuzz_frame_anim", "sheet", "0,anim/sheet.bmp,32,32\r\n8,100,0\r\n");
  // A leading space before the first field and several animation rows go beyond the single-row
  // sheet seed.
  Seed("frameanim", "fuzz_frame_anim", "rows", " 0,anim/sheet.bmp,32,32\r\n4,50,0\r\n3,100,1\r\n");
}

void MapSeeds() {
  MapCell cell;
  cell.chipFile = 0;
  cell.chipNumber = 3;
  Seed("map", "fuzz_map", "map", MapFileWriter(4, 3).Fill(0, 0, cell).Bytes());
  Seed("map", "fuzz_chipset", "chips", ChipSetWriter().Image("chip.bmp").Bytes());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <tests/fuzz folder>\n", argv[0]);
    // Returns 2 for a wrong argument count, with no files written.
    return 2;
  }
  g_root = argv[1];
  // Each call writes only under g_root, so the order only affects which folders are created first.
  ArchiveSeeds();
  BmpSeeds();
  ImageSeeds();
  TextSeeds();
  ScriptSeeds();
  MapSeeds();
  MidiSeeds();
  FrameAnimSeeds();
  return 0;
}
