// The layer task's sort and batch against the recording stand-in module: the order of the draw
// list, one draw call per texture run, the 2000-quad limit, items with their own drawer, hidden
// chips and events, and the end of the task with its map.
#include "tests/map/MapTestBed.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>

#include "game/SubSystem/map/TaskMapLayer.h"

namespace QorTest {
namespace {

class LayerBatchTest : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    LoadEmptyGlobal();
    WritePicture("sheet0.bmp", 256, 256);
    WritePicture("sheet1.bmp", 256, 256);
    WritePicture("anim.bmp", 288, 96);
    ChipSetWriter set0;
    set0.Image("sheet0.bmp");
    WriteChipSet(0, set0);
    ChipSetWriter set1;
    set1.Image("anim.bmp").Image("sheet1.bmp");
    WriteChipSet(1, set1);
  }
  void EnterMap(const MapFileWriter& map) {
    VrbScript script;
    script.Function().Return();
    Enter(1, map, script);
  }
  std::vector<QorTest::DrawCall>& Draws() { return d3d->draws; }
};

TEST_F(LayerBatchTest, SortOrdersByDepthKeyTextureAndBlend) {
  auto* low = reinterpret_cast<Qor::ID3DTexture*>(uintptr_t {0x1000});
  auto* high = reinterpret_cast<Qor::ID3DTexture*>(uintptr_t {0x2000});
  auto item = [](int32_t depth, int32_t key, Qor::ID3DTexture* texture, int32_t blend, int32_t tag) {
    MapDrawItem i;
    i.depth = depth;
    i.orderKey = key;
    i.texture = texture;
    i.blendType = blend;
    i.source.left = tag;
    return i;
  };
  MapDrawList list = {item(100, -100, high, 0, 1), item(100, -100, low, 0, 2), item(200, -100, high, 0, 3),
                      item(100, 5, high, 0, 4),    item(100, -100, low, 1, 5), item(100, -100, low, 0, 6)};
  CTaskMapLayer::Sort(list);
  std::vector<int32_t> order;
  for (const MapDrawItem& i : list) order.push_back(i.source.left);
  EXPECT_EQ(order, (std::vector<int32_t> {3, 4, 2, 6, 5, 1}));
}

// A large list with keys across their whole ranges (negative and positive depths and order keys,
// many textures and blend types, many ties) comes out as a stable sort by the four keys would
// leave it.
TEST_F(LayerBatchTest, SortOfALargeListMatchesAStableSortByTheFourKeys) {
  const int32_t depths[] = {INT32_MIN, -70000, -1, 0, 1, 255, 256, 65536, 1 << 24, INT32_MAX};
  const int32_t orderKeys[] = {INT32_MIN, -100, -1, 0, 7, 300, INT32_MAX};
  const int32_t blends[] = {-1, 0, 1, 7, 300};
  MapDrawList list;
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int32_t tag = 0; tag < 5000; ++tag) {
    MapDrawItem i;
    i.depth = depths[next() % std::size(depths)];
    i.orderKey = orderKeys[next() % std::size(orderKeys)];
    i.texture = reinterpret_cast<Qor::ID3DTexture*>(uintptr_t {0x1000} * (1 + next() % 40));
    i.blendType = blends[next() % std::size(blends)];
    i.source.left = tag;
    list.push_back(i);
  }
  MapDrawList expected = list;
  std::stable_sort(expected.begin(), expected.end(), [](const MapDrawItem& a, const MapDrawItem& b) {
    if (a.depth != b.depth) return a.depth > b.depth;
    if (a.orderKey != b.orderKey) return a.orderKey > b.orderKey;
    if (a.texture != b.texture) return std::less<Qor::ID3DTexture*>()(a.texture, b.texture);
    return a.blendType < b.blendType;
  });
  CTaskMapLayer::Sort(list);
  ASSERT_EQ(list.size(), expected.size());
  for (size_t k = 0; k < list.size(); ++k) ASSERT_EQ(list[k].source.left, expected[k].source.left) << "at " << k;
}

TEST_F(LayerBatchTest, OneDrawCallPerTextureRun) {
  MapFileWriter map(20, 15);
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 20; ++x) map.Cell(0, 0, x, y, {static_cast<uint8_t>((x + y) % 2), 1, 0});
  }
  EnterMap(map);
  Draws().clear();
  DrawFrame();
  ASSERT_EQ(Draws().size(), 2u);  // the checkerboard's two textures, each in one run
  EXPECT_EQ(Draws()[0].quads.size() + Draws()[1].quads.size(), 300u);
  EXPECT_NE(Draws()[0].texture, Draws()[1].texture);
  // Within a run the cells keep their order: row by row, column by column.
  const auto& first = Draws()[0].quads;
  EXPECT_LT(first[0].quad.y[0], first.back().quad.y[0]);
}

TEST_F(LayerBatchTest, TheBatchFlushesEveryTwoThousandQuads) {
  MapFileWriter map(20, 15);
  for (int l = 0; l < 3; ++l) map.Fill(0, l, {1, 0, 0x0123});  // four quarters per cell
  EnterMap(map);
  Draws().clear();
  DrawFrame();
  uint32_t quads = 0;
  for (const auto& call : Draws()) {
    EXPECT_LE(call.quads.size(), 2000u);
    quads += static_cast<uint32_t>(call.quads.size());
  }
  EXPECT_EQ(quads, 3u * 300u * 4u);
  EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(LayerBatchTest, CharactersWithAnEffectDrawThroughTheirOwnDrawer) {
  EnterMap(OpenMap(20, 15));
  MakePlayer();
  Player().SetPosition(3, 3, 0);
  Player().GetChara()->StartColorEffect(CMapChara::EffectFlash, 0xFF0000, 10, 0, 128, false);
  Frame();
  Draws().clear();
  DrawFrame();
  // The chips (one texture), the character through its effect drawer: the picture and its flash.
  ASSERT_EQ(Draws().size(), 3u);
  EXPECT_EQ(Draws()[0].quads.size(), 300u);
  EXPECT_EQ(Draws()[1].texture, Player().GetChara()->GetTexture());
  EXPECT_EQ(Draws()[2].colorOp, Qor::COLOR_OP_DIFFUSE);

  // Hidden events are not drawn, hidden chips neither.
  manager->GetMap()->SetEventsShown(false);
  Draws().clear();
  DrawFrame();
  EXPECT_EQ(Draws().size(), 1u);
  manager->GetMap()->SetChipsShown(false);
  Draws().clear();
  DrawFrame();
  EXPECT_TRUE(Draws().empty());
}

TEST_F(LayerBatchTest, MissingFloorsAreLoggedAndTheTaskEndsWithItsMap) {
  MapFileWriter map(20, 15, 2, 2);
  map.Fill(0, 0, {0, 0, 0});
  EnterMap(map);
  auto layer = manager->GetMap()->GetLayerTask();
  ASSERT_TRUE(layer);
  DrawFrame();
  // "エラー：2階は存在しない\n" for each layer of floor 2 (written once, then counted), and
  // "エラー：0階2層は存在しない\n".
  const std::string noFloor2 =
      "\x83G\x83\x89\x81[\x81"
      "F2\x8AK\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xA2";
  const std::string closed = CloseLog();
  EXPECT_EQ(Occurrences(closed, noFloor2 + "\n"), 1u);
  EXPECT_EQ(Occurrences(closed, RepeatCountLine(noFloor2, 2)), 1u);
  EXPECT_EQ(Occurrences(closed,
                        "\x83G\x83\x89\x81[\x81"
                        "F0\x8AK2\x91w\x82\xCD"),
            1u);
  manager->ChangeMap(2, true, nullptr);
  Frame();
  Frame();
  EXPECT_TRUE(layer->IsEnded());
}

}  // namespace
}  // namespace QorTest
