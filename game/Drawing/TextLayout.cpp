/*
 * Turns message markup into a page's commands, or into a measured size. ParseLevel walks the text
 * from backslash to backslash and hands the plain runs to DrawSegment. It recurses for braced
 * style parts and small text, while the style, speed and instant, small and raised flags carry
 * across levels. When drawing, each reported glyph cell becomes a time wait plus a cell command.
 * Cells and images wait in m_pending until FinishLine gives them their line's bottom. Layout
 * resets the per-text state, parses, settles the last line and builds a batch sized by the counted
 * quads.
 */
#include "game/Drawing/TextLayout.h"

#include <algorithm>
#include <climits>

#include "game/Core/GDebug.h"
#include "platform/files/GameFiles.h"
#include "platform/text/Cp932.h"

namespace Qor {
namespace {

constexpr size_t npos = std::string::npos;

// Milliseconds before each character for the speeds 0 to 9.
constexpr int32_t kSpeedTable[10] = {0, 1, 40, 80, 120, 160, 200, 240, 280, 320};

// The first sprite batch of a page holds at most this many quads; a page that needs more
// grows its batch while it is drawn.
constexpr uint32_t kMaxInitialQuads = 262144;

int32_t Saturate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

size_t CharLength(const std::string& text, size_t i) { return Platform::IsCp932LeadByte(text[i]) ? 2 : 1; }

// The next occurrence of a single-byte character at or after p and before end, stepping over
// double-byte characters (whose trail byte may equal it).
size_t FindChar(const std::string& text, char c, size_t p, size_t end) {
  while (p < end) {
    if (text[p] == c) return p;
    // A lead byte just before end steps p past end, and the loop condition still stops there.
    p += CharLength(text, p);
  }
  return npos;
}

// The argument of an escape: "[" at open, up to the next "]" before end. Gives the trimmed
// argument range and the position of the "]"; false when either bracket is missing.
bool ReadArgument(const std::string& text, size_t open, size_t end, size_t& argBegin, size_t& argEnd, size_t& close) {
  if (open >= end || text[open] != '[') return false;
  close = FindChar(text, ']', open + 1, end);
  if (close == npos) return false;
  argBegin = open + 1;
  argEnd = close;
  while (argBegin < argEnd && (text[argBegin] == ' ' || text[argBegin] == '\t')) ++argBegin;
  while (argEnd > argBegin && (text[argEnd - 1] == ' ' || text[argEnd - 1] == '\t')) --argEnd;
  return true;
}

// The backslash that closes a braced part begun before p: backslash-brace pairs nest. The
// character after a backslash is stepped over whole, so a double-byte character there never
// leaves its trail byte to be taken for a backslash.
size_t FindBraceEnd(const std::string& text, size_t p, size_t end) {
  // Depth starts at 1 because the caller has already consumed the opening backslash-brace. In
  // "a\{b\}c\}" the inner pair goes to 2 and back, and the second closing pair is returned.
  int depth = 1;
  while (p < end) {
    if (text[p] == '\\') {
      if (p + 1 < end) {
        if (text[p + 1] == '{') {
          ++depth;
        } else if (text[p + 1] == '}') {
          if (--depth == 0) return p;
        }
      }
      // Stepping over the character after every backslash makes two backslashes one unit, so a
      // literal backslash followed by "}" does not close the part.
      p += 1;
      if (p < end) p += CharLength(text, p);
      continue;
    }
    p += CharLength(text, p);
  }
  return npos;
}

}  // namespace

void TextLayout::Append(std::unique_ptr<CCommand> command) { m_page.commands.push_back(std::move(command)); }

void TextLayout::Layout(const std::string& text, SIZE* measure) {
  CGOutStr& canvas = *m_page.canvas;
  // The canvas only grows, and only when it is smaller than the page size capped at kMaxSide.
  if (canvas.GetWidth() < std::min(m_page.width, CGOutStr::kMaxSide) ||
      canvas.GetHeight() < std::min(m_page.height, CGOutStr::kMaxSide))
    canvas.Resize(m_page.width, m_page.height);
  const bool continuing = m_continue;
  // After a text that used the continuation escape, the line height, offset, quad count and
  // pending commands carry over, so the open line goes on.
  if (!continuing) {
    m_lineHeight = 0;
    // Each FinishLine advances the offset by lineGap. The first cell at the left edge calls one
    // before any line is open, which brings the offset to 0 for the first line.
    m_lineOffset = Saturate(-static_cast<int64_t>(m_page.lineGap));
    m_quadCount = 0;
    m_pending.clear();
  }
  if (measure) {
    m_lineWidth = 0;
    m_lineHeight = 0;
    *measure = SIZE{0, 0};
  }
  m_style = &GetDefaultStyle();
  // Clearing m_continue makes IsContinued report only this text. Speed 1 ms gives one frame per
  // character through FramesFor.
  m_instant = m_raised = m_small = m_continue = false;
  m_speed = 1;

  Parse(text, measure);

  if (!measure) {
    FinishLine();
    if (!text.empty() && m_page.width != 0 && m_page.height != 0) {
      // The capacity is the counted quads, at most kMaxInitialQuads.
      m_page.batch = MakeTextBatch(std::min(m_quadCount, kMaxInitialQuads), canvas.MakeTexture());
    } else {
      m_page.batch.reset();
    }
  } else {
    measure->cx = std::max(measure->cx, m_lineWidth);
    measure->cy = Saturate(static_cast<int64_t>(measure->cy) + m_lineHeight);
  }
}

bool TextLayout::Parse(const std::string& text, SIZE* measure) {
  return ParseLevel(text, 0, text.size(), measure, true);
}

void TextLayout::ApplyStyleFont() {
  const TextStyle& style = *m_style;
  CFont& font = m_page.canvas->GetFont();
  const int32_t size = std::clamp(style.size, -TextStyle::kMaxFontSize, TextStyle::kMaxFontSize);
  // Small text is two thirds of the clamped size, dividing first: 24 gives 16, and 25 gives 8 * 2
  // = 16 too.
  font.height = m_small ? size / 3 * 2 : size;
  font.face = style.face;
  font.weight = style.weight;
  font.italic = style.italic;
  font.underline = style.underline;
  font.strikeout = style.strikeout;
  font.glyphFormat = style.glyphFormat;
  m_page.canvas->ApplyFont();
}

void TextLayout::DrawSegment(const std::string& segment, SIZE* measure) {
  ApplyStyleFont();
  if (measure) {
    const SIZE size = m_page.canvas->Measure(segment);
    m_lineHeight = std::max(m_lineHeight, size.cy);
    m_lineWidth = Saturate(static_cast<int64_t>(m_lineWidth) + size.cx);
    return;
  }
  m_cells.clear();
  m_page.canvas->DrawText(segment, &m_cells);
  MakeCellCommands(m_cells);
}

void TextLayout::MakeCellCommands(const std::vector<RECT>& cells) {
  const TextPaint paint = TextPaint::From(*m_style);
  const uint64_t quads = paint.QuadCount();
  for (const RECT& cell : cells) {
    auto command = std::make_unique<CCommandOutText>(cell, paint, m_page.z);
    m_quadCount = static_cast<uint32_t>(std::min<uint64_t>(m_quadCount + quads, UINT32_MAX));
    // A cell at the canvas's left edge starts a new row, so the previous line is settled and the
    // height restarts from this cell's bottom, in canvas coordinates.
    if (cell.left == 0) {
      FinishLine();
      m_lineHeight = cell.bottom;
    } else {
      m_lineHeight = std::max(m_lineHeight, cell.bottom);
    }
    // Raised cells stay out of the pending list and keep their own bottom as line bottom, so they
    // are not pulled down onto the line.
    if (!m_raised) m_pending.push_back(command.get());
    // The wait goes before its cell, so each typed character shows after its delay; instant text
    // gets no waits.
    if (!m_instant) Append(std::make_unique<CCommandTimeWait>(m_speed));
    Append(std::move(command));
  }
}

void TextLayout::FinishLine() {
  // The bottom is the offset plus the tallest bottom of the line; offset 4 and height 30 give 34.
  const int32_t bottom = Saturate(static_cast<int64_t>(m_lineOffset) + m_lineHeight);
  for (CCommandBottomLineBase* command : m_pending) command->SetLineBottom(bottom);
  m_lineOffset = Saturate(static_cast<int64_t>(m_lineOffset) + m_page.lineGap);
  m_pending.clear();
}

void TextLayout::NewLine(SIZE* measure) {
  if (measure) {
    measure->cx = std::max(measure->cx, m_lineWidth);
    measure->cy = Saturate(static_cast<int64_t>(measure->cy) + m_lineHeight);
    m_lineWidth = m_lineHeight = 0;
    return;
  }
  m_page.canvas->NewLine();
  FinishLine();
}

void TextLayout::AddImage(const std::string& name, bool breakLine, SIZE* measure) {
  QorPtr<ID3DTexture> texture = LoadMarkupImage(name);
  // An image that fails to load, or whose name leaves the game folder, adds nothing, not even
  // space.
  if (!texture) return;
  const int64_t w = texture->GetWidth();
  const int64_t h = texture->GetHeight();
  CGOutStr& canvas = *m_page.canvas;
  if (measure) {
    m_lineHeight = std::max<int32_t>(m_lineHeight, Saturate(h));
    m_lineWidth = Saturate(m_lineWidth + w);
    return;
  }
  int32_t x = canvas.GetPenX();
  int32_t y = canvas.GetPenY();
  // With "gb", the image wraps when it would cross the right edge: pen x 300, width 64 and canvas
  // width 320 give 364 > 320, so it goes to x 0 of a new line.
  if (breakLine && x + w > canvas.GetWidth()) {
    x = 0;
    NewLine(nullptr);
    y = canvas.GetPenY();
  }
  m_lineHeight = std::max<int32_t>(m_lineHeight, Saturate(y + h));
  auto command = std::make_unique<CCommandOutImage>(x, y, texture, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  command->SetZ(m_page.z);
  m_pending.push_back(command.get());
  Append(std::move(command));
  // The pen moves past the image on the same row, so the next text follows it.
  canvas.SetPen(Saturate(x + w), canvas.GetPenY());
}

bool TextLayout::ParseLevel(const std::string& text, size_t begin, size_t end, SIZE* measure, bool whole) {
  size_t p = begin;
  while (true) {
    const size_t b = FindChar(text, '\\', p, end);
    const size_t segmentEnd = b == npos ? end : b;
    // Two backslashes add one backslash to the end of the run before them, and both bytes are
    // skipped.
    const bool literalBackslash = b != npos && b + 1 < end && text[b + 1] == '\\';
    std::string segment = text.substr(p, segmentEnd - p);
    if (literalBackslash) segment += '\\';
    if (!segment.empty()) DrawSegment(segment, measure);
    if (b == npos) break;
    if (literalBackslash) {
      p = b + 2;
      continue;
    }
    if (b + 1 >= end) break;  // a backslash that ends the text is dropped

    const char escape = text[b + 1];
    size_t q = b + 2;
    size_t argBegin = 0, argEnd = 0, close = 0;
    switch (escape) {
      case '!':
        // Key waits, like time waits, are made only when laying out.
        if (!measure) Append(std::make_unique<CCommandKeyWait>());
        p = q;
        break;
      case '<':
        m_instant = false;
        p = q;
        break;
      case '>':
        m_instant = true;
        p = q;
        break;
      case 'q':
        p = q;
        break;
      case 'n':
        NewLine(measure);
        p = q;
        break;
      case 'c':
        // The flag makes the next Layout keep the line state. The current line is settled now so
        // its cells get their bottom.
        m_continue = true;
        if (!measure) FinishLine();
        p = q;
        break;
      case '^':
      case '_':
        // A malformed argument ends the whole parse with false and keeps the commands made so far.
        if (!ReadArgument(text, q, end, argBegin, argEnd, close)) return false;
        m_small = true;
        m_raised = escape == '^';
        // The nested result is not checked, so a bad escape inside only ends the argument. Small
        // and raised are cleared afterwards, not restored.
        ParseLevel(text, argBegin, argEnd, measure, false);
        m_small = m_raised = false;
        p = close + 1;
        break;
      case 'f': {
        if (!ReadArgument(text, q, end, argBegin, argEnd, close)) return false;
        TextStyle& style = GetStyle(text.substr(argBegin, argEnd - argBegin));
        // A following backslash-brace limits the style to the part up to the matching close. After
        // that the previous style returns and parsing resumes past the two closing bytes.
        if (close + 2 < end && text[close + 1] == '\\' && text[close + 2] == '{') {
          const size_t inner = close + 3;
          const size_t braceEnd = FindBraceEnd(text, inner, end);
          if (braceEnd == npos) return false;
          const TextStyle* previous = m_style;
          m_style = &style;
          ParseLevel(text, inner, braceEnd, measure, false);
          m_style = previous;
          p = braceEnd + 2;
        } else {
          m_style = &style;
          p = close + 1;
        }
        break;
      }
      case 'g': {
        const bool breakLine = q < end && text[q] == 'b';
        if (breakLine) ++q;
        if (!ReadArgument(text, q, end, argBegin, argEnd, close)) return false;
        AddImage(text.substr(argBegin, argEnd - argBegin), breakLine, measure);
        p = close + 1;
        break;
      }
      case 's': {
        if (!ReadArgument(text, q, end, argBegin, argEnd, close)) return false;
        int32_t value = 0;
        const bool ok = ParseWholeInt(text.substr(argBegin, argEnd - argBegin), value);
        // "s[3]" gives 80 ms, which FramesFor makes 5 frames. Speeds 0 and 1 and any invalid speed
        // all give 1 frame.
        m_speed = ok && value >= 0 && value <= 9 ? kSpeedTable[value] : 1;
        p = close + 1;
        break;
      }
      case 'w': {
        if (!ReadArgument(text, q, end, argBegin, argEnd, close)) return false;
        int32_t value = 0;
        if (!ParseWholeInt(text.substr(argBegin, argEnd - argBegin), value)) value = 1;
        if (!measure) Append(std::make_unique<CCommandTimeWait>(value));
        p = close + 1;
        break;
      }
      default:
        // Not an escape: the backslash goes, the character stays as text.
        p = b + 1;
        break;
    }
  }
  // Only the outermost call aligns, and only when laying out, so nested parts are aligned once
  // with the rest.
  if (whole && !measure) Align();
  return true;
}

void TextLayout::Align() {
  CommandList& commands = m_page.commands;
  int64_t dy = 0;
  if (m_page.alignV == TEXT_ALIGN_BOTTOM || m_page.alignV == TEXT_ALIGN_CENTRE) {
    for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
      if ((*it)->GetBottom() == -1) continue;
      // Only CCommandOutText reports a bottom, so the command found here is a cell.
      const int64_t bottom = static_cast<CCommandBottomLineBase*>(it->get())->GetLineBottom();
      dy = static_cast<int64_t>(m_page.height) - bottom;
      // Height 240 and a bottom of 200 move the text down 40 for bottom alignment, or 20 for
      // centre.
      if (m_page.alignV == TEXT_ALIGN_CENTRE) dy /= 2;
      break;
    }
  }
  const int32_t offsetY = Saturate(dy);
  const int32_t mode = m_page.alignH;
  // Left and the vertical modes shift only vertically. Image commands keep the base SetOffset,
  // which ignores offsets.
  if (mode != TEXT_ALIGN_RIGHT && mode != TEXT_ALIGN_CENTRE && mode != TEXT_ALIGN_JUSTIFY) {
    if (offsetY != 0) {
      for (auto& command : commands) command->SetOffset(0, offsetY);
    }
    return;
  }

  // Cut the list into lines where a cell's right edge falls back left of the one before.
  size_t lineStart = 0;
  int previousRight = -1;
  auto alignLine = [&](size_t from, size_t to, bool last) {
    int right = -1;
    int textCount = 0;
    for (size_t i = from; i < to; ++i) {
      if (commands[i]->GetRight() == -1) continue;
      right = commands[i]->GetRight();
      ++textCount;
    }
    if (textCount == 0) return;
    // Width 320 and a last right edge of 300 leave 20 to spare: right alignment shifts the line by
    // 20, centre by 10.
    const int64_t extra = static_cast<int64_t>(m_page.width) - right;
    if (mode == TEXT_ALIGN_RIGHT || mode == TEXT_ALIGN_CENTRE) {
      const int32_t dx = Saturate(mode == TEXT_ALIGN_RIGHT ? extra : extra / 2);
      for (size_t i = from; i < to; ++i) commands[i]->SetOffset(dx, offsetY);
      return;
    }
    int64_t k = 0;
    for (size_t i = from; i < to; ++i) {
      if (commands[i]->GetRight() == -1) continue;
      int64_t dx = 0;
      // Justify spreads the spare space over the gaps: 3 cells with 20 to spare shift by 0, 10 and
      // 20. A lone cell is centred, and the last line stays at the left.
      if (!last) dx = textCount == 1 ? extra / 2 : (k * extra) / (textCount - 1);
      commands[i]->SetOffset(Saturate(dx), offsetY);
      ++k;
    }
  };
  for (size_t i = 0; i < commands.size(); ++i) {
    const int right = commands[i]->GetRight();
    if (right == -1) continue;
    // With right edges 10, 20, 30 and then 12, the line splits before the 12.
    if (previousRight != -1 && right < previousRight) {
      alignLine(lineStart, i, false);
      lineStart = i;
    }
    previousRight = right;
  }
  alignLine(lineStart, commands.size(), true);
}

std::string MarkupImageKey(const std::string& name) {
  // Case folding comes first. Stepping a character at a time then leaves each double-byte
  // character's trail byte untouched.
  std::string key = Platform::FoldCaseCp932(name);
  for (size_t i = 0; i < key.size(); i += CharLength(key, i)) {
    if (key[i] == '/') key[i] = '\\';
  }
  return key;
}

}  // namespace Qor
