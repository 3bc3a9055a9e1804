/*
 * Lays a markup text out through TextLayout into the page's canvas and command list, then reveals
 * it frame by frame. Each Update runs the commands in order and stops at the first one that stays
 * active. Draw shows the commands up to and including that one. A layout that ends in a
 * continuation is kept between SetText calls, so the next call adds to the same canvas. Holding
 * the second button, pressing the first or hiding the task gives every command one Update and ends
 * the message.
 */
#include "game/Drawing/DrawText.h"

#include "game/Core/Input.h"

namespace Qor {
namespace {

bool SecondButtonHeld() {
  const CInput* input = CInput::GetSingleton();
  return input && input->IsHeld(BUTTON_1 + 1, 1);
}

bool FirstButtonPressed() {
  const CInput* input = CInput::GetSingleton();
  return input && input->IsPressed(BUTTON_1, 1);
}

}  // namespace

CDrawText::CDrawText(int priority) : CTask(priority) { SetText("\\q"); }

CDrawText::~CDrawText() {
  // The layout points into the command list: it goes first.
  m_layout.reset();
  m_page.commands.clear();
}

void CDrawText::SetPriority(int priority) { CTask::SetPriority(priority); }

void CDrawText::End() { CTask::End(); }

void CDrawText::SetText(const std::string& markup, SIZE* measure) {
  if (IsStyleTableEmpty()) LoadStyleSheet();
  m_finished = false;
  // The canvas is made once, with the size set at that moment.
  if (!m_page.canvas) m_page.canvas = std::make_shared<CGOutStr>(m_page.width, m_page.height);
  const bool continuing = m_layout && m_layout->IsContinued();
  if (!continuing) {
    // A new page. A continued text keeps the canvas, so that it follows the earlier text and
    // the earlier cells keep their glyphs.
    m_page.canvas->Clear();
    m_page.commands.clear();
    m_layout = std::make_unique<TextLayout>(m_page);
  }
  m_layout->Layout(markup, measure);
  // A measuring call has drawn nothing worth continuing, so its layout is dropped. Otherwise the
  // layout is kept only when the text ended in a continuation.
  if (measure || !m_layout->IsContinued()) m_layout.reset();
}

void CDrawText::Update() {
  CommandList& commands = m_page.commands;
  if (commands.empty()) {
    m_finished = true;
    return;
  }
  // Each command gets one Update here, and the message counts as finished whether or not any is
  // still active.
  if (SecondButtonHeld() || FirstButtonPressed() || !m_visible) {
    for (auto& command : commands) command->Update();
    m_finished = true;
    return;
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    commands[i]->Update();
    // Commands after the active one wait for a later frame.
    if (commands[i]->IsActive()) return;
  }
  m_finished = true;
}

size_t CDrawText::GetShownCount() const {
  const CommandList& commands = m_page.commands;
  if (SecondButtonHeld()) return commands.size();
  for (size_t i = 0; i < commands.size(); ++i) {
    // For example, commands 0 and 1 inactive and 2 active gives 3, so the active command is drawn
    // too.
    if (commands[i]->IsActive()) return i + 1;
  }
  return commands.size();
}

void CDrawText::Draw() {
  if (!m_visible) return;
  const size_t shown = GetShownCount();
  CGDraw* batch = m_page.batch.get();
  for (size_t i = 0; i < shown; ++i) m_page.commands[i]->Draw(batch, m_position, m_alpha);
  FlushTextBatch(batch);
}

}  // namespace Qor
