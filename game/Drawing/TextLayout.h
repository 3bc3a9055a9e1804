// Message markup: Shift-JIS text with backslash escapes for line breaks ("n"), waits ("w[ms]"),
// key waits ("!"), typing speed ("s[0-9]"), instant and typed text (">" "<"), style switches
// ("f[name]", or "f[name]\{...\}" for a part), small raised or lowered text ("^[...]",
// "_[...]"), inline images ("g[name]", "gb[name]"), continuation ("c"), an empty page ("q")
// and a literal backslash (two backslashes). Laying out renders the glyphs into the page's
// canvas and makes the page's command list; measuring gives the size without drawing.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/Drawing/GOutStr.h"
#include "game/Drawing/Geometry.h"
#include "game/Drawing/TextCommand.h"
#include "game/Drawing/TextStyle.h"

namespace Qor {

class CGDraw;

using CommandList = std::vector<std::unique_ptr<CCommand>>;

// Alignments of a text page.
enum TextAlign : int32_t {
  TEXT_ALIGN_LEFT = 0,
  TEXT_ALIGN_RIGHT = 1,
  TEXT_ALIGN_JUSTIFY = 2,
  TEXT_ALIGN_TOP = 3,
  TEXT_ALIGN_BOTTOM = 4,
  TEXT_ALIGN_CENTRE = 5,  // horizontally centred, or vertically in the middle
};

// What a layout works on: the text task's page.
struct TextPage {
  std::shared_ptr<CGOutStr> canvas;
  CommandList commands;
  boost::shared_ptr<CGDraw> batch;  // none for an empty text or a zero size
  int32_t width = 0;                // canvas size and alignment area
  int32_t height = 0;
  int32_t lineGap = 0;              // extra pixels between lines
  uint32_t z = 32767;               // depth of the text quads
  int32_t alignH = TEXT_ALIGN_LEFT;
  int32_t alignV = TEXT_ALIGN_TOP;
};

class TextLayout {
public:
  explicit TextLayout(TextPage& page) : m_page(page) {}

  // Lays the text out into the page (measure null) or measures it into *measure.
  void Layout(const std::string& text, SIZE* measure);
  // Parses a text with this context; false when a malformed escape ended it early.
  bool Parse(const std::string& text, SIZE* measure);

  // True once the text used the continuation escape.
  bool IsContinued() const { return m_continue; }
  uint32_t GetQuadCount() const { return m_quadCount; }
  int32_t GetLineOffset() const { return m_lineOffset; }

private:
  bool ParseLevel(const std::string& text, size_t begin, size_t end, SIZE* measure, bool whole);
  void ApplyStyleFont();
  void DrawSegment(const std::string& segment, SIZE* measure);
  void MakeCellCommands(const std::vector<RECT>& cells);
  void FinishLine();
  void NewLine(SIZE* measure);
  void Align();
  void AddImage(const std::string& name, bool breakLine, SIZE* measure);
  void Append(std::unique_ptr<CCommand> command);

  TextPage& m_page;
  const TextStyle* m_style = nullptr;
  uint32_t m_quadCount = 0;
  bool m_instant = false;
  bool m_raised = false;
  bool m_small = false;
  bool m_continue = false;
  int32_t m_lineHeight = 0;
  int32_t m_lineWidth = 0;
  std::vector<CCommandBottomLineBase*> m_pending;
  int32_t m_lineOffset = 0;
  int32_t m_speed = 1;
  std::vector<RECT> m_cells;
};

// The drawing services the text uses (the sprite batch, the texture loader). Without them in
// the build they log what is missing and give nothing.
// A page's batch draws with blending (modulate, alpha blending, blend type 0); an image's batch
// keeps the renderer's own mode.
boost::shared_ptr<CGDraw> MakeTextBatch(uint32_t capacity, const QorPtr<ID3DTexture>& texture);
boost::shared_ptr<CGDraw> MakeImageBatch(const QorPtr<ID3DTexture>& texture);
void DrawTextQuad(CGDraw* batch, const SpriteQuad& quad);
void FlushTextBatch(CGDraw* batch);
// The texture of an image named in markup, or nothing when the name leaves the game folder.
QorPtr<ID3DTexture> LoadMarkupImage(const std::string& name);
// The normal form of an image name in markup, against which it is checked to stay inside the
// game folder: letters folded to lower case and "/" made "\\" (double-byte characters left
// alone).
std::string MarkupImageKey(const std::string& name);

}  // namespace Qor
