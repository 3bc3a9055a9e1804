#include "tools/demo/Effects.h"

#include "tools/demo/ChipSet.h"
#include "tools/demo/World.h"

namespace Demo {

namespace {

constexpr int32_t kCentreX = 320;
constexpr int32_t kCentreY = 170;
// In front of the map and the characters, behind the message windows.
constexpr int32_t kEffectZ = 30000;
constexpr int32_t kEmblemSide = 96;

VrbFunction& Window(VrbFunction& f) { return PushWindow(f, kEffectWindow); }
void Call(VrbFunction& f, WindowMethod::Method method) { CallWindow(f, method); }

// Until the window's timed actions are over.
void WaitForWindow(VrbFunction& f) {
  Window(f);
  Call(f, WindowMethod::WAIT);
}

// The window with an image (or a table), centred above the middle of the screen.
void Place(VrbFunction& f, const std::string& image) {
  Window(f).Str(image);
  Call(f, WindowMethod::LOAD_IMAGE);
  Window(f).Int(kEffectZ).Int(0);
  Call(f, WindowMethod::SET_Z);
  Window(f).Bool(true);
  Call(f, WindowMethod::SET_CENTRED);
  Window(f).Int(kCentreX).Int(kCentreY).Int(0).Int(0).Int(0);
  Call(f, WindowMethod::MOVE);
}

// Show (15) or hide (16) through a transition: kind 0 fade, 1 slide, 2 mosaic, 3 rule image.
void Change(VrbFunction& f, WindowMethod::Method method, int32_t kind, int32_t p1, int32_t p2, int32_t ms) {
  Window(f).Int(kind).Int(p1).Int(p2).Int(ms);
  Call(f, method);
  WaitForWindow(f);
}

// A flash; the caller waits for it (a waved window stays busy for as long as it waves).
void Flash(VrbFunction& f, int32_t kind, int32_t ms, int32_t strength, uint32_t colour, bool back) {
  Window(f).Int(kind).Int(ms).Int(strength).Int(static_cast<int32_t>(colour)).Bool(back);
  Call(f, WindowMethod::FLASH);
}

}  // namespace

std::vector<uint8_t> WithEffectWindow(std::vector<uint8_t> kinds) {
  constexpr uint8_t kWindowKind = 1;
  if (kinds.size() <= static_cast<size_t>(kEffectWindow)) kinds.resize(static_cast<size_t>(kEffectWindow) + 1, kWindowKind);
  kinds[static_cast<size_t>(kEffectWindow)] = kWindowKind;
  return kinds;
}

Canvas EmblemPicture() {
  Canvas c(kEmblemSide, kEmblemSide);
  c.Ellipse(0, 0, kEmblemSide, kEmblemSide, 0xFF203A70u);
  c.Ellipse(6, 6, kEmblemSide - 12, kEmblemSide - 12, 0xFFE8C050u);
  c.Ellipse(14, 14, kEmblemSide - 28, kEmblemSide - 28, 0xFF2C5AA8u);
  // A star of bars over the middle, so that the turns and the waves can be seen.
  c.Rect(44, 16, 8, 64, 0xFFF8F0D0u);
  c.Rect(16, 44, 64, 8, 0xFFF8F0D0u);
  c.Rect(30, 30, 12, 12, 0xFFC03030u);
  c.Rect(54, 54, 12, 12, 0xFFC03030u);
  return c;
}

std::string WaterAnimationTable() {
  // Sheet mode: the three 96 x 96 frames of the water in reading order, 250 ms each, looping.
  return "0," + std::string(kWaterPicture) + ",96,96\r\n3,250,0\r\n";
}

std::string CatAnimationTable() {
  // Row mode: the rows are the facings of the walking sheet (up, right, down, left), three
  // patterns each; the first two rows loop, the third stops after its cells, the fourth loops.
  return "1," + PictureOf(Figure::Cat) + ",32,32\r\n3,150,0\r\n3,150,0\r\n3,200,1\r\n3,150,0\r\n";
}

void ShowEmblem(VrbFunction& f) {
  Place(f, kEmblemPicture);
  Change(f, WindowMethod::SHOW, 0, 0, 0, 600);
  // From coarse blocks to the clear picture.
  Window(f).Int(255).Int(0).Int(900);
  Call(f, WindowMethod::MOZAIC);
  WaitForWindow(f);
  // A turn of 12 (tenths) about the middle, and back.
  Window(f).Int(0).Int(0).Int(0).Int(120).Int(700);
  Call(f, WindowMethod::SPIRAL);
  Window(f).Int(0).Int(0).Int(-1).Int(0).Int(700);
  Call(f, WindowMethod::SPIRAL);
  WaitForWindow(f);
  Flash(f, 1, 250, 255, 0xFFFFFF, true);
  WaitForWindow(f);
  // A trail of light-blue copies while it swings left and right.
  Window(f).Int(2).Int(160).Int(400).Int(1).Int(0).Int(0x60A0FF);
  Call(f, WindowMethod::AFTER_IMAGE);
  for (int32_t x : {kCentreX - 140, kCentreX + 140, kCentreX}) {
    Window(f).Int(x).Int(kCentreY).Int(500).Int(0).Int(0);
    Call(f, WindowMethod::MOVE);
  }
  WaitForWindow(f);
  Wait(f, 500);
  Window(f).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0);
  Call(f, WindowMethod::AFTER_IMAGE);
  // Slides out upwards.
  Change(f, WindowMethod::HIDE, 1, 90, 0, 600);
}

void WaveEmblem(VrbFunction& f) {
  Place(f, kEmblemPicture);
  Change(f, WindowMethod::SHOW, 3, 1, 0, 800);
  // Rows swing 4 pixels, 12 degrees apart, moving 6 degrees a frame; a wave lasts until it is
  // taken away, and keeps the window busy until then. While it waves it turns grey and back,
  // then sepia and back (a flash prepares its overlay when it is asked for, so the second is
  // asked for once the first is over).
  Window(f).Int(40).Int(120).Int(60);
  Call(f, WindowMethod::WAVE);
  Flash(f, 2, 400, 255, 0, true);
  Wait(f, 900);
  Flash(f, 3, 400, 255, 0, true);
  Wait(f, 900);
  Window(f).Int(0).Int(0).Int(0);
  Call(f, WindowMethod::WAVE);
  WaitForWindow(f);
  Change(f, WindowMethod::HIDE, 2, 12, 0, 700);
}

void PlayAnimations(VrbFunction& f) {
  Place(f, kCatAnimation);
  Change(f, WindowMethod::SHOW, 0, 0, 0, 300);
  // The row of the cat walking down plays once and stops on its last cell.
  Window(f).Int(0).Int(2);
  Call(f, WindowMethod::SEEK_FRAME);
  WaitForWindow(f);
  Wait(f, 400);
  // The pond's water loops until the window goes.
  Place(f, kWaterAnimation);
  Wait(f, 2000);
  Change(f, WindowMethod::HIDE, 0, 0, 0, 400);
}

std::string EffectSource() {
  // Each technique samples the window's picture: the mosaic snaps texture coordinates to cells
  // of g_fMozaicSize texels (the aspect keeps cells square); the spiral turns each point about
  // the centre by an angle that grows towards the centre with g_fSpiralScale.
  return "// The demo's effects: a mosaic and a spiral over the picture being drawn.\n"
         "float g_fMozaicTexAspect = 1.0f;\n"
         "float g_fMozaicSize = 1.0f;\n"
         "float g_fSpiralCenterU = 0.5f;\n"
         "float g_fSpiralCenterV = 0.5f;\n"
         "float g_fSpiralScale = 0.0f;\n"
         "texture g_Picture;\n"
         "sampler PictureSampler = sampler_state { Texture = <g_Picture>; MinFilter = POINT; MagFilter = POINT; };\n"
         "float4 MozaicPS(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR0\n"
         "{\n"
         "    float2 cell = float2(g_fMozaicSize, g_fMozaicSize * g_fMozaicTexAspect);\n"
         "    float2 snapped = (floor(uv / cell) + 0.5f) * cell;\n"
         "    return tex2D(PictureSampler, snapped) * colour;\n"
         "}\n"
         "float4 SpiralPS(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR0\n"
         "{\n"
         "    float2 centre = float2(g_fSpiralCenterU, g_fSpiralCenterV);\n"
         "    float2 offset = uv - centre;\n"
         "    float turn = g_fSpiralScale * (1.0f - saturate(length(offset) * 2.0f));\n"
         "    float s, c;\n"
         "    sincos(turn, s, c);\n"
         "    float2 turned = float2(offset.x * c - offset.y * s, offset.x * s + offset.y * c);\n"
         "    return tex2D(PictureSampler, centre + turned) * colour;\n"
         "}\n"
         "technique Mozaic\n"
         "{\n"
         "    pass P0 { PixelShader = compile ps_2_0 MozaicPS(); }\n"
         "}\n"
         "technique Spiral\n"
         "{\n"
         "    pass P0 { PixelShader = compile ps_2_0 SpiralPS(); }\n"
         "}\n";
}

}  // namespace Demo
