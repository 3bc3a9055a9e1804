#include "tools/demo/Message.h"

namespace Demo {

namespace {

namespace vrb = QorTest::vrb;

// Where the message sits on the 640 x 480 screen, and where it slides in from.
constexpr int32_t kPlateX = 16;
constexpr int32_t kPlateY = 352;
constexpr int32_t kPlateWidth = 608;
constexpr int32_t kPlateHeight = 112;
constexpr int32_t kTextInset = 16;
constexpr int32_t kSlideFrom = 480;
constexpr int32_t kSlideMs = 300;
constexpr int32_t kFadeOutMs = 200;
constexpr uint32_t kPlateColour = 0x182848;
constexpr int32_t kPlateAlpha = 208;
// The plate lies behind the text (larger depth values are farther).
constexpr int32_t kPlateZ = 20000;

VrbFunction& Window(VrbFunction& f, int16_t window) { return PushWindow(f, window); }
void Call(VrbFunction& f, WindowMethod::Method method) { CallWindow(f, method); }

void Move(VrbFunction& f, int16_t window, int32_t x, int32_t y, int32_t ms) {
  Window(f, window).Int(x).Int(y).Int(ms).Int(0).Int(0);
  Call(f, WindowMethod::MOVE);
}

void Fade(VrbFunction& f, int16_t window, int32_t alpha, int32_t ms) {
  Window(f, window).Int(alpha).Int(ms);
  Call(f, WindowMethod::SET_ALPHA);
}

}  // namespace

std::vector<uint8_t> MessageClassKinds() { return {1, 1}; }

std::string MessageStyleSheet() {
  // A style's name is everything before its brace, spaces included: no space may stand there.
  return "default{\r\n"
         "\tfont-size:20;\r\n"
         "\tfont-color:#FFFFFFFF;\r\n"
         "\tshadow-pos:2;\r\n"
         "\tshadow-color:#C0000000;\r\n"
         "}\r\n"
         "name{\r\n"
         "\tfont-size:20;\r\n"
         "\tfont-bold:4;\r\n"
         "\tfont-color-top:#FFFFF0A0;\r\n"
         "\tfont-color-bottom:#FFFFB040;\r\n"
         "\taround-size:1;\r\n"
         "\taround-color:#FF402000;\r\n"
         "}\r\n"
         "em{\r\n"
         "\tfont-size:20;\r\n"
         "\tfont-color:#FF90D8FF;\r\n"
         "\tshadow-pos:2;\r\n"
         "\tshadow-color:#C0000000;\r\n"
         "}\r\n";
}

std::string Speech(const std::string& who, const std::string& text) {
  return "\\f[name]\\{" + who + "\\}\\n" + text;
}

void Say(VrbFunction& f, const std::string& markup) {
  // Label names in one function must differ: the code's length so far tells the uses apart.
  const std::string tag = "say" + std::to_string(f.CodeSize());

  // The plate: a plain colour stretched over the message area, below the screen, transparent.
  Window(f, kMessagePlate).Int(static_cast<int32_t>(kPlateColour));
  Call(f, WindowMethod::SET_COLOR_IMAGE);
  Window(f, kMessagePlate).Int(kPlateWidth).Int(kPlateHeight).Int(0);
  Call(f, WindowMethod::RESIZE);
  Window(f, kMessagePlate).Int(kPlateZ).Int(0);
  Call(f, WindowMethod::SET_Z);
  Fade(f, kMessagePlate, 0, 0);
  Move(f, kMessagePlate, kPlateX, kSlideFrom, 0);
  Window(f, kMessagePlate).Int(0).Int(0).Int(0).Int(0);
  Call(f, WindowMethod::SHOW);

  // The text, transparent as well, then both slide up and fade in while the text types out.
  Fade(f, kMessageText, 0, 0);
  Move(f, kMessageText, kPlateX + kTextInset, kSlideFrom + kTextInset, 0);
  Window(f, kMessageText).Str(markup + "\\!");
  Call(f, WindowMethod::MSG);
  Move(f, kMessagePlate, kPlateX, kPlateY, kSlideMs);
  Fade(f, kMessagePlate, kPlateAlpha, kSlideMs);
  Move(f, kMessageText, kPlateX + kTextInset, kPlateY + kTextInset, kSlideMs);
  Fade(f, kMessageText, 255, kSlideMs);

  // Until the text has been read (its key wait ends on the first button).
  Window(f, kMessageText);
  Call(f, WindowMethod::WAIT);

  Fade(f, kMessagePlate, 0, kFadeOutMs);
  Fade(f, kMessageText, 0, kFadeOutMs);
  Window(f, kMessagePlate);
  Call(f, WindowMethod::WAIT);
  for (int16_t window : {kMessagePlate, kMessageText}) {
    Window(f, window).Int(0).Int(0).Int(0).Int(0);
    Call(f, WindowMethod::HIDE);
  }

  // Until the first button is let go: held buttons now (key wait of 0 ms, mode held).
  constexpr int32_t kButton1 = 16;
  f.Label(tag + "held");
  f.Int(0).Int(kButton1).Int(0).Op(74);
  f.Op(vrb::IsZero).JumpTo(vrb::JumpIfTrue, tag + "free");
  f.Yield().JumpTo(vrb::Jump, tag + "held");
  f.Label(tag + "free");
}

void ShowVideo(VrbFunction& f, const std::string& file, int32_t x, int32_t y) {
  Fade(f, kMessagePlate, 255, 0);
  Move(f, kMessagePlate, x, y, 0);
  Window(f, kMessagePlate).Str(file).Int(0).Bool(false).Int(0);
  Call(f, WindowMethod::PLAY_VIDEO);
  Window(f, kMessagePlate).Int(0).Int(0).Int(0).Int(0);
  Call(f, WindowMethod::SHOW);
  Window(f, kMessagePlate);
  Call(f, WindowMethod::WAIT);
  Window(f, kMessagePlate).Int(0).Int(0).Int(0).Int(0);
  Call(f, WindowMethod::HIDE);
}

}  // namespace Demo
