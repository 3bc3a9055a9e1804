// Qor::CTaskSE: one sound effect played as a task. It loads the file whole into its own
// buffer when made and ends itself once the sound has played to the end, or on its first update
// when the sound could not be loaded (unless its user clears endWhenFinished).
#pragma once

#include <cstdint>
#include <string>

#include "game/Core/Task.h"
#include "interfaces/IQorDS.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class CTaskSE : public CTask {
public:
  // Loads the program folder + name; when it loaded, applies volume (0..100), pan
  // (-100..100) and frequency (percent) to the buffer.
  CTaskSE(const std::string& name, int32_t volume, int32_t pan, int32_t frequency);
  ~CTaskSE() override;

  void Update() override;
  void Draw() override {}
  void Play();

  bool IsLoaded() const { return m_loaded; }
  IDSSoundBuffer* GetBuffer() const { return m_buffer.Get(); }
  const std::string& GetName() const { return m_name; }

  bool endWhenFinished = true;

private:
  std::string m_name;
  bool m_loaded = false;
  QorPtr<IDSSoundBuffer> m_buffer;
};

}  // namespace Qor
