// CPU time of the map layer task's frame: gathering the visible chips of the nine layers (every
// cell an animated chip in four quarters) and 200 walking characters with after-image trails,
// sorting the draw list and submitting it through the layer's batch. The drawing module is the
// recording stand-in, so the time is the program's own; draw calls and texture switches per frame
// are reported as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <boost/make_shared.hpp>
#include <functional>
#include <memory>

#include "bench/BestTimes.h"
#include "game/Core/FileCache.h"
#include "game/Core/Path.h"
#include "game/Core/QorHelp.h"
#include "game/Drawing/TextureLoader.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/map/TaskMapLayer.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/system/GameOps.h"
#include "platform/files/GameFiles.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/FakeD3D.h"
#include "tests/support/MapWriter.h"
#include "tests/support/TempGameFolder.h"
#include "tests/support/VrbAssembler.h"

namespace {

using namespace QorTest;

// Its Update and Draw do nothing, so once ChangeSystem installs it, the system itself adds no work
// to the frames the benchmarks time.
class IdleSystem : public Qor::CSystem {
public:
  void Update() override {}
  void Draw() override {}
};

// The pixel count is computed in size_t before the vector is built; for example, 288 x 96 gives
// 27,648 pixels, all the same grey.
void WritePicture(TempGameFolder& folder, const std::string& name, uint32_t width, int32_t height) {
  BmpWriter bmp(width, height, 32);
  bmp.Pixels(std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF808080u));
  folder.WriteFile(name, bmp.Bytes());
}

// Builds a game folder holding three chip sets, a 40 x 30 map and 200 events with characters, and
// loads that map. Update then drives one frame of the events, leaving the layer's draw list ready
// for Gather, SortDrawList and Submit.
struct MapScene {
  MapScene() {
    // The roots are set and the file cache is reset before anything else, so every file written
    // below is read from this folder.
    Qor::Platform::SetGameRoot(folder.Path());
    Qor::SetDataRoot(folder.Path());
    Qor::CFileCache::Get().Reset();
    help = std::make_unique<Qor::CQorHelp>(folder.Path(), std::string(QOR_BIN_DIR) + "/System");
    // When LoadModule returns null, the STD module is simply left unattached; the local named std
    // hides the namespace only inside this block.
    if (Qor::IQorInterface* std = help->LoadModule(Qor::MODULE_STD)) {
      help->AttachRoot(Qor::MODULE_STD, std);
      std->Release();
    }
    // The benchmarks read d3d->draws to count draw calls and texture switches. After Release, this
    // raw pointer relies on the reference the helper keeps.
    d3d = new FakeD3D();
    help->AttachRoot(Qor::MODULE_D3D, d3d);
    d3d->Release();
    textures = std::make_unique<Qor::CTextureLoader>();
    InstallGameOps();
    manager = std::make_unique<CScriptManager>();
    tasks.MakeCurrent();
    tasks.ChangeSystem([] { new IdleSystem; });

    // Three chip sets, each two animated chips (three frames) and a sheet.
    for (int set = 0; set < 3; ++set) {
      const std::string prefix = "set" + std::to_string(set);
      WritePicture(folder, prefix + "a.bmp", 288, 96);
      WritePicture(folder, prefix + "b.bmp", 288, 96);
      WritePicture(folder, prefix + "s.bmp", 256, 256);
      ChipSetWriter chips;
      chips.Image(prefix + "a.bmp").Image(prefix + "b.bmp").Image(prefix + "s.bmp");
      chips.Records(0, 1, {0, 0, 0, 255, 0, 8});
      char name[32];
      // This gives data/Chipset/0000.chip to 0002.chip, 22 characters, well inside the 32-byte
      // buffer.
      std::snprintf(name, sizeof name, "data/Chipset/%04d.chip", set);
      folder.WriteFile(name, chips.Bytes());
    }
    // 40 x 30 cells, nine layers of animated chips in quarters, chip sets mixed by cell.
    MapFileWriter map(40, 30);
    for (int f = 0; f < 3; ++f) {
      for (int l = 0; l < 3; ++l) {
        for (int y = 0; y < 30; ++y) {
          for (int x = 0; x < 40; ++x) {
            // The chip set index shifts every 4 columns, every 3 rows and per layer. For example,
            // x 5, y 4, layer 1 gives (1 + 1 + 1) % 3 = 0. The second value alternates in a
            // checkerboard.
            map.Cell(f, l, x, y, {static_cast<uint8_t>((x / 4 + y / 3 + l) % 3), static_cast<uint8_t>((x + y) % 2), 0x0124});
          }
        }
      }
    }
    folder.WriteFile("Data/Map/0001.map", map.Bytes());
    VrbScript global;
    global.Function().Return();
    folder.WriteFile("Data/Map/global.vrb", global.Build());
    manager->LoadGlobalScript(Qor::MakePath(Qor::FolderKind::Map, "global.vrb"));
    VrbScript script;
    script.Function().Return();
    for (int i = 0; i < 200; ++i) {
      VrbEventRecord record;
      // The events sit on odd cells, 19 to a row. Event 0 is at (1, 1), event 18 at (37, 1), event
      // 19 at (1, 3) and event 199 at (19, 21), all inside 40 x 30.
      record.x = static_cast<uint16_t>(1 + (i % 19) * 2);
      record.y = static_cast<uint16_t>(1 + (i / 19) * 2);
      script.NumberedEvent(record);
    }
    folder.WriteFile("Data/Map/0001.vrb", script.Build());
    WritePicture(folder, "npc.bmp", 96, 128);
    // This loads map 1 together with the 0001.vrb events written above, so GetEvent(0..199) finds
    // the 200 numbered events.
    manager->ChangeMap(1, false, nullptr);
    for (int i = 0; i < 200; ++i) {
      auto event = manager->GetEvent(i);
      event->SetChara(boost::make_shared<CMapChara>("npc.bmp", i % 6));
      event->GetChara()->SetAfterImage(4, 200, 500, 0, 0, 0xFFFFFF);
      event->SetOnGrid(false);
    }
    // The layer task is cached so the benchmarks can call its steps directly, outside
    // tasks.Update.
    layer = manager->GetMap()->GetLayerTask();
  }

  // One frame of the events: each walks one cell back and forth.
  void Update() {
    ++frame;
    // Moves happen on frames 1, 17, 33 and so on. Frame 1 gives 1 / 16 = 0, so dx is +1; frame 17
    // gives 1, so dx is -1.
    if (frame % 16 == 1) {
      const int dx = (frame / 16) % 2 == 0 ? 1 : -1;
      for (int i = 0; i < 200; ++i) manager->GetEvent(i)->MoveBy(dx, 0, true);
    }
    tasks.Update();
    // Clearing after the update keeps draws from the task manager's own frame out of the counts,
    // so only the explicit Submit is counted.
    d3d->draws.clear();
  }

  // Members are built before the constructor body runs and destroyed in reverse order, so the
  // folder outlives everything that reads its files.
  TempGameFolder folder;
  std::unique_ptr<Qor::CQorHelp> help;
  FakeD3D* d3d = nullptr;
  std::unique_ptr<Qor::CTextureLoader> textures;
  std::unique_ptr<CScriptManager> manager;
  Qor::CTaskManager tasks;
  boost::shared_ptr<CTaskMapLayer> layer;
  int frame = 0;
};

void BM_LayerFrame(benchmark::State& state) {
  MapScene scene;
  size_t items = 0;
  size_t calls = 0;
  size_t switches = 0;
  int64_t frames = 0;
  // Only Gather, SortDrawList and Submit are timed. The scene update and the counting run with the
  // timer paused.
  for (auto _ : state) {
    state.PauseTiming();
    scene.Update();
    state.ResumeTiming();
    scene.layer->Gather();
    items += scene.layer->GetDrawList().size();
    scene.layer->SortDrawList();
    scene.layer->Submit();
    state.PauseTiming();
    const auto& draws = scene.d3d->draws;
    calls += draws.size();
    // Each adjacent pair of draws with differing textures counts once. For example, textures A, A,
    // B, A give 2 switches.
    for (size_t i = 1; i < draws.size(); ++i) switches += draws[i].texture != draws[i - 1].texture ? 1 : 0;
    ++frames;
    state.ResumeTiming();
  }
  state.counters["items/frame"] = static_cast<double>(items) / static_cast<double>(frames);
  state.counters["drawcalls/frame"] = static_cast<double>(calls) / static_cast<double>(frames);
  state.counters["textureswitches/frame"] = static_cast<double>(switches) / static_cast<double>(frames);
}
BENCHMARK(BM_LayerFrame)->Unit(benchmark::kMicrosecond);

// The three steps apart: gathering alone, and gathering with the sort.
void BM_LayerGather(benchmark::State& state) {
  MapScene scene;
  const bool sort = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Update();
    // Nothing here submits, so the list is emptied by hand, and each timed gather starts from an
    // empty list.
    scene.layer->GetDrawList().clear();
    state.ResumeTiming();
    scene.layer->Gather();
    if (sort) scene.layer->SortDrawList();
  }
  scene.layer->GetDrawList().clear();
}
// Arg 0 times gathering alone, and Arg 1 times gathering followed by the sort.
BENCHMARK(BM_LayerGather)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LayerSort(benchmark::State& state) {
  MapScene scene;
  scene.Update();
  scene.layer->Gather();
  // One gathered, unsorted frame is copied here. Every iteration restores it, so each sort works
  // on the same input rather than on an already sorted list.
  const MapDrawList frame = scene.layer->GetDrawList();
  scene.layer->GetDrawList().clear();
  for (auto _ : state) {
    state.PauseTiming();
    scene.layer->GetDrawList() = frame;
    state.ResumeTiming();
    scene.layer->SortDrawList();
  }
  scene.layer->GetDrawList().clear();
}
BENCHMARK(BM_LayerSort)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The best of the repetitions of each, in CPU time.
  BenchSupport::BestTimes best(BenchSupport::BestTimes::Clock::Cpu);
  // RunBest fills best.times, keyed by benchmark name, with each benchmark's best repetition in
  // CPU time.
  if (!BenchSupport::RunBest(argc, argv, best, nullptr)) return 1;
  const auto frame = best.times.find("BM_LayerFrame");
  const auto sort = best.times.find("BM_LayerSort");
  // The frame > 0 test keeps the share from dividing by zero. For example, a 400 us frame and a
  // 100 us sort print 25%.
  if (frame != best.times.end() && sort != best.times.end() && frame->second > 0) {
    std::printf("\nLayer frame (best run): %.1f us, of which the sort %.1f us (%.0f%%).\n", frame->second,
                sort->second, 100.0 * sort->second / frame->second);
  }
  return 0;
}
