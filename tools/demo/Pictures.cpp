/*
 * Paints every picture of the demo game in code, onto Canvas images or into an 8-bit BMP. Small
 * painters each fill one 32 x 32 cell at a given offset, and ChipSheet calls them in the order of
 * Block to lay out the chip sheet. CharacterSheet calls Frame once for each facing and pattern,
 * and Frame picks a figure painter by Figure. Each figure painter draws on its own 32 x 32 canvas
 * and outlines it there. It then lays a shadow on the target and pastes the figure over it, so the
 * shadow lies beneath the figure.
 */
#include "tools/demo/Pictures.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "tests/support/BmpWriter.h"

namespace Demo {

namespace {

// Side of a block and of a character frame; the sheet sizes below (eight blocks to a 256-wide row,
// 96 x 128 character sheets) are multiples of it.
constexpr int kChip = 32;
constexpr uint32_t kInk = 0xFF202020u;  // outlines

// --- ground ----------------------------------------------------------------------------------

// Fills a block with a base colour roughened by noise: a few darker and lighter specks.
void Ground(Canvas& c, int ox, int oy, uint32_t base, uint32_t seed, int dark, int light) {
  for (int y = 0; y < kChip; ++y) {
    for (int x = 0; x < kChip; ++x) {
      const uint32_t n = Noise(x, y, seed);
      uint32_t colour = base;
      // Only the extreme noise values change the colour: below 24 gives the dark speck, above 236
      // the light one, and every other pixel keeps the base.
      if (n < 24) colour = Shade(base, dark);
      if (n > 236) colour = Shade(base, light);
      c.Set(ox + x, oy + y, colour);
    }
  }
}

void Grass(Canvas& c, int ox, int oy) {
  Ground(c, ox, oy, 0xFF5DAA3Cu, 1, -28, 22);
  // Short blades.
  for (int y = 1; y < kChip; ++y) {
    for (int x = 0; x < kChip; ++x) {
      // A blade is two pixels: the darker root at y and a lighter tip one row above. The loop
      // starts at y = 1 so the tip stays inside the block.
      if (Noise(x, y, 2) < 5) {
        c.Set(ox + x, oy + y, 0xFF3E8A2Au);
        c.Set(ox + x, oy + y - 1, 0xFF4B9A32u);
      }
    }
  }
}

void Flower(Canvas& c, int x, int y, uint32_t petals) {
  // A plus of four petal pixels around a yellow centre at (x, y); the callers keep (x, y) at least
  // one pixel inside the block.
  c.Set(x, y - 1, petals);
  c.Set(x, y + 1, petals);
  c.Set(x - 1, y, petals);
  c.Set(x + 1, y, petals);
  c.Set(x, y, 0xFFFFE040u);
}

void Flowers(Canvas& c, int ox, int oy) {
  // Grass first, so the flowers are painted over it.
  Grass(c, ox, oy);
  Flower(c, ox + 6, oy + 7, 0xFFE83A3Au);
  Flower(c, ox + 20, oy + 5, 0xFFFFF060u);
  Flower(c, ox + 13, oy + 17, 0xFFFFFFFFu);
  Flower(c, ox + 26, oy + 22, 0xFFE83A3Au);
  Flower(c, ox + 5, oy + 26, 0xFFB070F0u);
  Flower(c, ox + 18, oy + 28, 0xFFFFFFFFu);
}

void Path(Canvas& c, int ox, int oy) { Ground(c, ox, oy, 0xFFC9A66Bu, 3, -34, 24); }

void Sand(Canvas& c, int ox, int oy) { Ground(c, ox, oy, 0xFFE8D8A0u, 4, -26, 14); }

// --- walls and buildings -----------------------------------------------------------------------

// Rows of bricks, each row shifted by half a brick, with mortar lines.
void Bricks(Canvas& c, int ox, int oy, uint32_t brick, uint32_t mortar, int brickWidth, int brickHeight,
            uint32_t seed) {
  for (int y = 0; y < kChip; ++y) {
    // Worked example for StoneWall (16 x 8 bricks): y = 9 is row 1, shifted by 8; at x = 7, (7 +
    // 8) % 16 = 15 makes a vertical joint, and every row with y % 8 = 7 is a horizontal joint.
    const int row = y / brickHeight;
    const int shift = (row % 2) * (brickWidth / 2);
    for (int x = 0; x < kChip; ++x) {
      const int column = (x + shift) / brickWidth;
      const bool joint = y % brickHeight == brickHeight - 1 || (x + shift) % brickWidth == brickWidth - 1;
      // Every pixel of one brick shares its column and row, so the whole brick gets one tint from
      // -12 to +11 (the noise modulo 24, minus 12).
      uint32_t colour = Shade(brick, static_cast<int>(Noise(column, row, seed) % 24) - 12);
      if (y % brickHeight == 0) colour = Shade(colour, 18);  // lit top edge
      c.Set(ox + x, oy + y, joint ? mortar : colour);
    }
  }
}

void StoneWall(Canvas& c, int ox, int oy) { Bricks(c, ox, oy, 0xFF8C8C8Cu, 0xFF55555Au, 16, 8, 5); }

void Roof(Canvas& c, int ox, int oy) { Bricks(c, ox, oy, 0xFFB04A3Au, 0xFF6E2A20u, 8, 6, 6); }

void HouseWall(Canvas& c, int ox, int oy) {
  Ground(c, ox, oy, 0xFFE9DCC0u, 7, -14, 8);
  c.Rect(ox, oy + 28, kChip, 4, 0xFF8A8070u);  // foundation
  c.Rect(ox + 8, oy + 7, 16, 16, 0xFF6B4A2Au);  // window frame
  c.Rect(ox + 10, oy + 9, 12, 12, 0xFF7EC8F0u);
  c.Rect(ox + 15, oy + 9, 2, 12, 0xFF6B4A2Au);
  c.Rect(ox + 10, oy + 14, 12, 2, 0xFF6B4A2Au);
  c.Rect(ox + 11, oy + 10, 3, 3, 0xFFD8F4FFu);  // glint
}

void CaveMouth(Canvas& c, int ox, int oy) {
  Ground(c, ox, oy, 0xFF7A7A7Au, 8, -30, 20);
  // The grey ellipse goes first and the near-black one two pixels inside it, which leaves a grey
  // rim around the opening.
  c.Ellipse(ox + 5, oy + 4, 22, 40, 0xFF3A3A3Au);
  c.Ellipse(ox + 7, oy + 6, 18, 38, 0xFF101010u);
}

// --- things on grass ---------------------------------------------------------------------------

void Fence(Canvas& c, int ox, int oy) {
  Grass(c, ox, oy);
  Canvas wood(kChip, kChip);
  // The wood is drawn and outlined on a canvas of its own, and only then pasted over the grass.
  wood.Rect(0, 10, kChip, 3, 0xFFA8743Cu);
  wood.Rect(0, 19, kChip, 3, 0xFFA8743Cu);
  wood.Rect(3, 5, 4, 24, 0xFF8B5A2Bu);
  wood.Rect(25, 5, 4, 24, 0xFF8B5A2Bu);
  wood.Outline(0, 0, kChip, kChip, 0xFF4A2E12u);
  c.Paste(wood, ox, oy);
}

void Rock(Canvas& c, int ox, int oy) {
  Grass(c, ox, oy);
  // The shadow is blended onto the grass before the stone is pasted, so the stone covers it.
  c.BlendEllipse(ox + 3, oy + 22, 27, 8, 0x60000000u);
  Canvas stone(kChip, kChip);
  stone.Ellipse(3, 6, 26, 22, 0xFF8A8A8Au);
  stone.Ellipse(7, 9, 12, 8, 0xFFB0B0B0u);
  stone.Ellipse(15, 18, 11, 7, 0xFF707070u);
  stone.Outline(0, 0, kChip, kChip, 0xFF404040u);
  c.Paste(stone, ox, oy);
}

// A round mass of leaves with lighter specks.
void Leaves(Canvas& c, int x, int y, int width, int height, uint32_t colour, uint32_t seed) {
  c.Ellipse(x, y, width, height, colour);
  for (int j = y; j < y + height; ++j) {
    for (int i = x; i < x + width; ++i) {
      // Only pixels that still hold the leaf colour are changed, so a pixel lightened by the first
      // test no longer matches the second. Pixels outside the ellipse are left alone as long as
      // they differ from the leaf colour.
      if (c.Get(i, j) == colour && Noise(i, j, seed) < 30) c.Set(i, j, Shade(colour, 30));
      if (c.Get(i, j) == colour && Noise(i, j, seed + 1) < 20) c.Set(i, j, Shade(colour, -25));
    }
  }
}

void Bush(Canvas& c, int ox, int oy) {
  Grass(c, ox, oy);
  c.BlendEllipse(ox + 3, oy + 23, 27, 8, 0x60000000u);
  Canvas bush(kChip, kChip);
  Leaves(bush, 2, 4, 28, 25, 0xFF2E7D32u, 9);
  bush.Outline(0, 0, kChip, kChip, 0xFF1B4A1Eu);
  c.Paste(bush, ox, oy);
}

void Bridge(Canvas& c, int ox, int oy) {
  for (int x = 0; x < kChip; ++x) {
    // Boards are six pixels wide, and every sixth column (x % 6 == 5) is a dark gap. The tint
    // comes from x / 6, so each board is one shade; for example, columns 0 to 4 are board 0 and
    // column 5 is a gap.
    const bool gap = x % 6 == 5;
    const uint32_t board = Shade(0xFFA0703Cu, static_cast<int>(Noise(x / 6, 0, 10) % 20) - 10);
    for (int y = 0; y < kChip; ++y) c.Set(ox + x, oy + y, gap ? 0xFF5A3A1Au : board);
  }
  // Darker rails over the top three and bottom three rows.
  c.Rect(ox, oy, kChip, 3, 0xFF6B4423u);
  c.Rect(ox, oy + 29, kChip, 3, 0xFF6B4423u);
}

// The crown of a tree is an ellipse that begins 24 pixels above the trunk's cell and ends 12
// pixels into it: the trunk's block draws its lower part, the crown's block (for the cell above)
// the rest, over the characters behind the tree.
constexpr int kCrownTop = -24;
constexpr int kCrownHeight = 36;

void TreeLeaves(Canvas& c, int ox, int oy, int top) {
  // The crown is drawn at the top of a canvas of its own and copied row by row. Crown row y lands
  // on cell row top + y, and rows that fall outside 0..31 are skipped.
  Canvas crown(kChip, kChip + kCrownHeight);
  Leaves(crown, 0, 0, kChip, kCrownHeight, 0xFF2F8F3Au, 11);
  // The outline box is one row taller than the leaves, so the copy loop walks kCrownHeight + 1 =
  // 37 rows.
  crown.Outline(0, 0, kChip, kCrownHeight + 1, 0xFF1B4A1Eu);
  for (int y = 0; y < kCrownHeight + 1; ++y) {
    const int at = top + y;
    if (at < 0 || at >= kChip) continue;
    for (int x = 0; x < kChip; ++x) {
      const uint32_t p = crown.Get(x, y);
      // Only pixels with a non-zero top (alpha) byte are copied, so the cell keeps what already
      // lies around the crown.
      if (p >> 24 != 0) c.Set(ox + x, oy + at, p);
    }
  }
}

void TreeTrunk(Canvas& c, int ox, int oy) {
  Grass(c, ox, oy);
  c.BlendEllipse(ox + 5, oy + 23, 22, 8, 0x70000000u);
  // The trunk is painted before the crown, so the leaves cover its top.
  c.Rect(ox + 13, oy + 6, 6, 22, 0xFF7B4A21u);
  c.Rect(ox + 13, oy + 6, 2, 22, 0xFF9A6330u);
  c.Rect(ox + 12, oy + 26, 8, 2, 0xFF5E3815u);
  // With top = -24, crown rows 24 to 36 land on cell rows 0 to 12.
  TreeLeaves(c, ox, oy, kCrownTop);
}

// With top = -24 + 32 = 8, crown rows 0 to 23 land on cell rows 8 to 31. Together with the trunk's
// block, this shows all 37 rows once. Nothing is painted under the leaves, so the rest of the cell
// is left as it was.
void TreeCrown(Canvas& c, int ox, int oy) { TreeLeaves(c, ox, oy, kCrownTop + kChip); }

// --- the shrine ----------------------------------------------------------------------------------

void ShrineFloor(Canvas& c, int ox, int oy) {
  for (int y = 0; y < kChip; ++y) {
    for (int x = 0; x < kChip; ++x) {
      // Four 16 x 16 tiles in a checker, with grout on the last column and row of each tile (x or
      // y equal to 15 or 31).
      const bool grout = x % 16 == 15 || y % 16 == 15;
      const bool dark = ((x / 16) + (y / 16)) % 2 == 1;
      uint32_t colour = dark ? 0xFFA8A8BCu : 0xFFB8B8C8u;
      if (Noise(x, y, 12) < 14) colour = Shade(colour, -12);
      c.Set(ox + x, oy + y, grout ? 0xFF707080u : colour);
    }
  }
}

void Pillar(Canvas& c, int ox, int oy) {
  ShrineFloor(c, ox, oy);
  c.BlendEllipse(ox + 6, oy + 25, 22, 7, 0x60000000u);
  Canvas pillar(kChip, kChip);
  pillar.Rect(9, 3, 14, 25, 0xFFE6E6EEu);
  pillar.Rect(9, 3, 3, 25, 0xFFFFFFFFu);
  pillar.Rect(19, 3, 4, 25, 0xFFC4C4D0u);
  pillar.Rect(7, 0, 18, 4, 0xFFD8D8E4u);
  pillar.Rect(7, 27, 18, 4, 0xFFD0D0DCu);
  pillar.Outline(0, 0, kChip, kChip, 0xFF505060u);
  c.Paste(pillar, ox, oy);
}

void MagicCircle(Canvas& c, int ox, int oy) {
  c.BlendEllipse(ox + 1, oy + 1, 30, 30, 0x50D070FFu);
  // Layered from the outside in: a faint glow, a solid ring, a dark translucent disc, then a
  // bright core.
  c.Ellipse(ox + 3, oy + 3, 26, 26, 0xFFB040E0u);
  c.BlendEllipse(ox + 5, oy + 5, 22, 22, 0xC0301040u);
  c.Ellipse(ox + 11, oy + 11, 10, 10, 0xFFE080FFu);
  c.Ellipse(ox + 13, oy + 13, 6, 6, 0xFFFFFFFFu);
  // Eight 2 x 2 dots at 45-degree steps on a radius of 8.5 around (16, 16); the -1 centres each
  // dot. For k = 0, lround(8.5) = 9 puts the dot at (ox + 24, oy + 15).
  for (int k = 0; k < 8; ++k) {
    const double angle = k * 3.14159265 / 4;
    const int x = ox + 16 + static_cast<int>(std::lround(std::cos(angle) * 8.5)) - 1;
    const int y = oy + 16 + static_cast<int>(std::lround(std::sin(angle) * 8.5)) - 1;
    c.Rect(x, y, 2, 2, 0xFFF0C0FFu);
  }
}

void CircleOnTiles(Canvas& c, int ox, int oy) {
  ShrineFloor(c, ox, oy);
  MagicCircle(c, ox, oy);
}

void CircleOnGrass(Canvas& c, int ox, int oy) {
  Grass(c, ox, oy);
  MagicCircle(c, ox, oy);
}

// --- characters ----------------------------------------------------------------------------------

enum Facing { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };

// Any field a Frame case leaves out keeps the default given here.
struct Look {
  uint32_t skin = 0xFFF2C8A0u;
  uint32_t hair = 0xFF5A3A1Au;
  uint32_t shirt = 0xFF3A6FD8u;
  uint32_t legs = 0xFF3A3A50u;
  bool longHair = false;
  bool robe = false;  // a long garment instead of legs
  bool hat = false;   // a pointed hat
  bool beard = false;
};

// One 32 x 32 frame of a person. Pattern 1 stands; 0 and 2 are the two strides.
void Person(Canvas& c, int ox, int oy, int facing, int pattern, const Look& look) {
  Canvas f(kChip, kChip);
  // Patterns 0 and 2 give a stride of -1 and +1. On a stride, bob = 1 lowers the body and head by
  // one pixel, and the standing pattern keeps them up.
  const int stride = pattern - 1;  // -1, 0, +1
  const bool side = facing == kLeft || facing == kRight;
  const int bob = stride == 0 ? 0 : 1;
  // Legs or robe.
  if (look.robe) {
    f.Rect(9, 19, 14, 10, look.shirt);
    f.Rect(9 + (stride > 0 ? 1 : 0), 28, 5, 2, look.legs);
    f.Rect(18 - (stride < 0 ? 1 : 0), 28, 5, 2, look.legs);
  } else if (side) {
    // Side view: the front leg moves by 3 pixels per stride and the darker back leg moves the
    // opposite way. For pattern 0 the front leg is at x = 10 and the back leg at x = 18.
    f.Rect(13 + stride * 3, 21, 4, 8 - bob, look.legs);
    f.Rect(15 - stride * 3, 21, 4, 8, Shade(look.legs, -25));
  } else {
    f.Rect(11, 21, 4, 8 - (stride < 0 ? 2 : 0), look.legs);
    f.Rect(17, 21, 4, 8 - (stride > 0 ? 2 : 0), look.legs);
  }
  // Body and arms.
  f.Rect(10, 13 + bob, 12, 10, look.shirt);
  // The top two rows of the shirt are lighter.
  f.Rect(10, 13 + bob, 12, 2, Shade(look.shirt, 30));
  if (side) {
    f.Rect(15 + stride * 2, 15 + bob, 3, 7, Shade(look.shirt, -30));
  } else {
    f.Rect(7, 14 + bob + (stride > 0 ? 1 : 0), 3, 7, Shade(look.shirt, -20));
    f.Rect(22, 14 + bob + (stride < 0 ? 1 : 0), 3, 7, Shade(look.shirt, -20));
  }
  // Head.
  const int hy = 2 + bob;
  f.Ellipse(9, hy, 14, 13, look.skin);
  if (facing == kUp) {
    // Facing up, the hair ellipse covers the whole skin ellipse, which shows the back of the head.
    f.Ellipse(9, hy, 14, 13, look.hair);
    if (look.longHair) f.Rect(10, hy + 8, 12, 8, look.hair);
  } else {
    f.Rect(9, hy, 14, 4, look.hair);
    f.Ellipse(9, hy - 1, 14, 8, look.hair);
    if (facing == kDown) {
      f.Rect(12, hy + 6, 2, 3, kInk);
      f.Rect(18, hy + 6, 2, 3, kInk);
      if (look.longHair) {
        f.Rect(8, hy + 3, 3, 12, look.hair);
        f.Rect(21, hy + 3, 3, 12, look.hair);
      }
    } else {
      // The eye sits on the side the figure faces, and the hair falls down the other side (longer
      // with longHair).
      const int eye = facing == kRight ? 18 : 12;
      f.Rect(eye, hy + 6, 2, 3, kInk);
      const int back = facing == kRight ? 9 : 18;
      f.Rect(back, hy + 2, 5, look.longHair ? 13 : 6, look.hair);
    }
  }
  if (look.beard && facing != kUp) {
    f.Rect(11, hy + 9, 10, 6, 0xFFF4F4F4u);
    f.Rect(13, hy + 14, 6, 3, 0xFFF4F4F4u);
  }
  if (look.hat) {
    // A triangle of 9 rows, 1 to 17 pixels wide and centred on column 16, with a darker brim over
    // its lowest row.
    for (int k = 0; k < 9; ++k) f.Rect(16 - k, hy - 6 + k, 2 * k + 1, 1, look.shirt);
    f.Rect(6, hy + 2, 20, 2, Shade(look.shirt, -30));
  }
  f.Outline(0, 0, kChip, kChip, kInk);
  // The shadow goes onto the target before the frame is pasted, so the figure lies over it.
  c.BlendEllipse(ox + 8, oy + 27, 16, 5, 0x50000000u);
  c.Paste(f, ox, oy);
}

void Cat(Canvas& c, int ox, int oy, int facing, int pattern) {
  Canvas f(kChip, kChip);
  const uint32_t fur = 0xFFF0A040u;
  const uint32_t dark = 0xFFC07020u;
  const int step = pattern - 1;
  if (facing == kLeft || facing == kRight) {
    const int dir = facing == kRight ? 1 : -1;
    // The head is on the facing side and the tail on the other: with kRight, the head is at x = 19
    // and the tail at x = 4.
    const int head = facing == kRight ? 19 : 3;
    f.Ellipse(8, 17, 16, 9, fur);                                  // body
    f.Rect(10 + step, 24, 3, 5, dark);                             // legs
    f.Rect(19 - step, 24, 3, 5, dark);
    f.Rect(facing == kRight ? 4 : 24, 12, 3, 8, fur);              // tail
    f.Ellipse(head, 10, 10, 10, fur);                              // head
    f.Rect(head + 1, 7, 3, 4, fur);                                // ears
    f.Rect(head + 6, 7, 3, 4, fur);
    f.Rect(head + (dir > 0 ? 6 : 2), 13, 2, 2, kInk);              // eye
  } else {
    f.Ellipse(10, 15, 12, 13, fur);
    f.Rect(11 + (step > 0 ? 1 : 0), 25, 3, 4, dark);
    f.Rect(18 - (step < 0 ? 1 : 0), 25, 3, 4, dark);
    f.Ellipse(9, 6, 14, 12, fur);
    f.Rect(10, 3, 4, 5, fur);
    f.Rect(18, 3, 4, 5, fur);
    if (facing == kDown) {
      f.Rect(12, 10, 2, 3, kInk);
      f.Rect(18, 10, 2, 3, kInk);
      f.Rect(15, 13, 2, 1, 0xFFE07080u);
    } else {
      f.Rect(15, 20, 3, 9, dark);  // tail seen from behind
    }
  }
  f.Outline(0, 0, kChip, kChip, kInk);
  c.BlendEllipse(ox + 8, oy + 27, 16, 5, 0x50000000u);
  c.Paste(f, ox, oy);
}

void Slime(Canvas& c, int ox, int oy, int facing, int pattern) {
  Canvas f(kChip, kChip);
  // Pattern 1 is round. Patterns 0 and 2 squash it: pattern 0 gives an ellipse at (3, 13) of 26 x
  // 17 instead of (5, 11) of 22 x 19.
  const int squash = pattern == 1 ? 0 : 2;
  const uint32_t body = 0xFF40C070u;
  f.Ellipse(5 - squash, 11 + squash, 22 + 2 * squash, 19 - squash, body);
  f.Ellipse(9 - squash, 14 + squash, 6, 4, 0xFFB0F0C8u);  // shine
  if (facing != kUp) {
    const int shift = facing == kLeft ? -4 : facing == kRight ? 4 : 0;
    f.Rect(12 + shift, 18 + squash, 2, 4, kInk);
    f.Rect(18 + shift, 18 + squash, 2, 4, kInk);
  }
  f.Outline(0, 0, kChip, kChip, 0xFF1E5A30u);
  c.BlendEllipse(ox + 6, oy + 27, 20, 5, 0x50000000u);
  c.Paste(f, ox, oy);
}

void Ghost(Canvas& c, int ox, int oy, int facing, int pattern) {
  Canvas f(kChip, kChip);
  const uint32_t sheet = 0xFFF4F4FFu;
  f.Ellipse(7, 2, 18, 18, sheet);
  f.Rect(7, 11, 18, 13, sheet);
  for (int x = 7; x < 25; ++x) {
    // The hem alternates 2 and 4 rows long in runs of three columns, and each pattern shifts it by
    // two. At x = 7, pattern 0 gives 2 rows and pattern 1 gives 4.
    const int wave = ((x + pattern * 2) / 3) % 2;
    f.Rect(x, 24, 1, 2 + wave * 2, sheet);
  }
  if (facing != kUp) {
    const int shift = facing == kLeft ? -3 : facing == kRight ? 3 : 0;
    f.Rect(12 + shift, 9, 3, 4, kInk);
    f.Rect(18 + shift, 9, 3, 4, kInk);
    f.Rect(15 + shift, 15, 3, 2, 0xFF8080A0u);
  }
  f.Outline(0, 0, kChip, kChip, 0xFF9090B0u);
  // Unlike the other figures, the ghost gets no shadow.
  c.Paste(f, ox, oy);
}

void Frame(Canvas& c, Figure figure, int ox, int oy, int facing, int pattern) {
  switch (figure) {
    case Figure::Hero:
      // Designated initializers: skin and the flags not named here keep their Look defaults.
      Person(c, ox, oy, facing, pattern, {.hair = 0xFF3A2410u, .shirt = 0xFFD84A3Au, .legs = 0xFF34406Au});
      break;
    case Figure::Villager:
      Person(c, ox, oy, facing, pattern, {.hair = 0xFF8A6A3Au, .shirt = 0xFF4A9A4Au, .legs = 0xFF6A5030u});
      break;
    case Figure::Girl:
      Person(c, ox, oy, facing, pattern,
             {.hair = 0xFFE0B040u, .shirt = 0xFFE070B0u, .legs = 0xFFE070B0u, .longHair = true, .robe = true});
      break;
    case Figure::Sage:
      Person(c, ox, oy, facing, pattern,
             {.hair = 0xFFE8E8E8u, .shirt = 0xFF6A3AB0u, .legs = 0xFF3A2A50u, .robe = true, .hat = true,
              .beard = true});
      break;
    case Figure::Cat:
      Cat(c, ox, oy, facing, pattern);
      break;
    case Figure::Slime:
      Slime(c, ox, oy, facing, pattern);
      break;
    case Figure::Ghost:
      Ghost(c, ox, oy, facing, pattern);
      break;
  }
}

}  // namespace

Canvas ChipSheet() {
  using Painter = void (*)(Canvas&, int, int);
  // Indexed by Block, so this order must follow the enum's.
  static constexpr Painter kPainters[] = {
      Grass, Flowers, Path,   Sand,      StoneWall, Roof,        HouseWall, CaveMouth,     Fence,
      Rock,  Bush,    Bridge, TreeTrunk, TreeCrown, ShrineFloor, Pillar,    CircleOnTiles, CircleOnGrass,
  };
  // Fails the build if a block is added to the enum without a painter here, or the other way
  // round.
  static_assert(std::size(kPainters) == static_cast<size_t>(Block::Count));
  Canvas sheet(256, 256);
  for (size_t block = 0; block < std::size(kPainters); ++block) {
    // Block i sits at column i % 8 and row i / 8. For example, TreeCrown (13) is at (160, 32), and
    // the 18 blocks fill rows 0 to 2 only.
    const int x = static_cast<int>(block % 8) * kChip;
    const int y = static_cast<int>(block / 8) * kChip;
    kPainters[block](sheet, x, y);
  }
  return sheet;
}

Canvas WaterFrames() {
  // Three 96 x 96 frames side by side: 288 x 96.
  Canvas water(3 * 96, 96);
  for (int frame = 0; frame < 3; ++frame) {
    for (int y = 0; y < 96; ++y) {
      for (int x = 0; x < 96; ++x) {
        // Every block of the frame shows the same tile, so any block number draws water.
        const int tx = x % kChip;
        const int ty = y % kChip;
        uint32_t colour = 0xFF3A78C8u;
        if (Noise(tx, ty, 13) < 20) colour = 0xFF336CB8u;
        // Crest rows move up three rows per frame. Within each run of 11 rows, crest 0 falls on ty
        // = 0, 11 and 22 in frame 0, and on 8, 19 and 30 in frame 1.
        const int crest = (ty + frame * 3) % 11;
        if (crest == 0 && (tx + ty * 3 + frame * 5) % 16 < 7) colour = 0xFF9CC8F4u;
        if (crest == 1 && (tx + ty * 3 + frame * 5) % 16 < 5) colour = 0xFF6AA0E0u;
        water.Set(frame * 96 + x, y, colour);
      }
    }
  }
  return water;
}

Canvas CharacterSheet(Figure figure) {
  // Rows are facings (up, right, down, left) and columns are the three patterns, so frame
  // (pattern, facing) is at (pattern * 32, facing * 32).
  Canvas sheet(3 * kChip, 4 * kChip);
  for (int facing = 0; facing < 4; ++facing) {
    for (int pattern = 0; pattern < 3; ++pattern) Frame(sheet, figure, pattern * kChip, facing * kChip, facing, pattern);
  }
  return sheet;
}

std::vector<uint8_t> RuleImageBmp(int number) {
  QorTest::BmpWriter bmp(640, 480, 8);
  std::vector<uint32_t> greys(256);
  // Palette index i is the grey with red, green and blue all equal to i, so each pixel's index is
  // its value.
  for (uint32_t i = 0; i < 256; ++i) greys[i] = i * 0x010101u;
  bmp.Palette(greys);
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      double value = 0;
      // A radial ramp: the centre (320, 240) is 0, and each corner, 400 pixels away, is 255.
      if (number == 1) {
        const double dx = static_cast<double>(x) - 320.0;
        const double dy = static_cast<double>(y) - 240.0;
        value = std::sqrt(dx * dx + dy * dy) / 400.0 * 255.0;
      } else if (number == 2) {
        const uint32_t d = x + y;
        // A 48-pixel sawtooth along x + y, weighted 0.55, over a ramp across the whole diagonal,
        // weighted 0.45. For example, d = 100 gives 4 * 5.3125 * 0.55 + 100 / 1120 * 114.75 ≈
        // 21.9, stored as 21.
        value = (d % 48) * (255.0 / 48.0) * 0.55 + d / 1120.0 * 255.0 * 0.45;
      } else {
        throw std::invalid_argument("no such rule image");
      }
      // Clamped to 255 so the value fits an 8-bit palette index; the cast drops the fraction.
      bmp.Pixel(x, y, static_cast<uint32_t>(std::min(value, 255.0)));
    }
  }
  return bmp.Bytes();
}

}  // namespace Demo
