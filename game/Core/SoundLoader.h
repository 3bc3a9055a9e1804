// Qor::CSoundLoader: the music stream holder of the script system and the loader of whole
// sound effects. Music is read through the archive stream (archives first, then the disk) by
// the sound module's music stream, with the sound plug-in registered for the file's extension
// or the module's own decoders; sound effects are read whole into their own buffers.
#pragma once

#include <cstdint>
#include <string>

#include "game/Core/PellArcPlugin.h"
#include "interfaces/IQorDS.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class CSoundLoader {
public:
  // Makes the music stream through the sound module (from the module holder).
  CSoundLoader();
  // Closes open music, lets the reader instance go, then everything else.
  virtual ~CSoundLoader();
  CSoundLoader(const CSoundLoader&) = delete;
  CSoundLoader& operator=(const CSoundLoader&) = delete;

  // Opens music for the music stream; the failures are logged.
  bool OpenMusic(const std::string& name, bool loop, uint32_t loopStartMs);
  // A whole sound effect in its own buffer (count one for the caller), or null when the file
  // cannot be opened or the module makes no buffer. A buffer whose data was refused reports
  // SOUND_NOT_OPEN and plays nothing.
  static IDSSoundBuffer* LoadSound(const std::string& name);

  // The music stream; its owner plays, stops and closes it directly.
  IDSMediaStream* GetStream() const { return m_stream.Get(); }
  // Whether music is open (its owner clears the mark when it closes the stream itself).
  bool IsOpen() const { return m_open; }
  void SetOpen(bool open) { m_open = open; }
  // Lets the open music's data and reader go (after the stream was closed).
  void ReleaseSource();

private:
  bool m_open = false;
  QorPtr<IDSMediaStream> m_stream;
  QorPtr<CPellArcPlugin> m_source;
  QorPtr<IQorInterface> m_reader;  // the sound plug-in's reader of the open music
};

}  // namespace Qor
