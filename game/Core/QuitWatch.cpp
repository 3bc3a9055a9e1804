#include "game/Core/QuitWatch.h"

namespace Qor {
namespace {

// The watch belongs to the thread that runs the frame loop; other threads never see one.
thread_local const CManualResetEvent* t_quit = nullptr;
thread_local uint32_t t_grace = 0;

}  // namespace

CQuitWatch::CQuitWatch(const CManualResetEvent* quit) : m_previous(t_quit), m_previousGrace(t_grace) {
  t_quit = quit;
  t_grace = 0;
}

CQuitWatch::~CQuitWatch() {
  t_quit = m_previous;
  t_grace = m_previousGrace;
}

bool CQuitWatch::ShouldGiveUp() {
  if (t_quit == nullptr || !t_quit->IsSet()) return false;
  if (t_grace > 0) {
    --t_grace;
    return false;
  }
  return true;
}

bool CQuitWatch::QuitRequested() { return t_quit != nullptr && t_quit->IsSet(); }

void CQuitWatch::GrantGrace(uint32_t checks) { t_grace = checks; }

}  // namespace Qor
