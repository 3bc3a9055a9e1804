#include "game/Core/SoundLoader.h"

#include <new>

#include "game/Core/File.h"
#include "game/Core/GDebug.h"
#include "game/Core/PluginRegistry.h"
#include "game/Core/QorHelp.h"
#include "game/Core/SystemTexts.h"
#include "interfaces/IQorStd.h"

#include "interfaces/ISoundReader.h"

namespace Qor {
namespace {

IQorDS* SoundRoot() {
  CQorHelp* holder = CQorHelp::GetSingleton();
  return holder != nullptr ? holder->GetDS() : nullptr;
}

// The sound plug-in's reader for a file type (count one), or null for the module's own.
IQorInterface* MakeReader(const std::string& type) {
  const CPluginRegistry& registry = CPluginRegistry::Get(PluginKind::Sound);
  if (!registry.IsRegistered(type)) return nullptr;
  return registry.CreateInstance(type);
}

// A sound plug-in's instance is its reader.
ISoundReader* AsReader(IQorInterface* instance) { return static_cast<ISoundReader*>(instance); }

}  // namespace

CSoundLoader::CSoundLoader() {
  if (IQorDS* root = SoundRoot()) {
    m_stream.Adopt(static_cast<IDSMediaStream*>(root->CreateInstance(&IID_IDSMediaStream)));
  }
}

CSoundLoader::~CSoundLoader() {
  if (m_open && m_stream) m_stream->Close();
  m_open = false;
  m_reader.Reset();
  m_stream.Reset();
  m_source.Reset();
}

void CSoundLoader::ReleaseSource() {
  m_reader.Reset();
  m_source.Reset();
}

bool CSoundLoader::OpenMusic(const std::string& name, bool loop, uint32_t loopStartMs) {
  if (m_open) {
    DebugPrintf("%s", Texts::kSoundAlreadyOpen);
    return false;
  }
  QorPtr<CPellArcPlugin> source = QorPtr<CPellArcPlugin>::Adopting(new (std::nothrow) CPellArcPlugin());
  if (!source || !source->Open(name)) {
    DebugPrintf(Texts::kSoundArchiveOpenFailed, name.c_str());
    return false;
  }
  m_source = source;

  std::string type = CPluginRegistry::FileTypeOf(name);
  m_reader.Adopt(MakeReader(type));
  bool opened = m_stream && m_stream->Open(m_source.Get(), type.c_str(), loop, loopStartMs, AsReader(m_reader.Get()));
  if (!opened) {
    DebugPrintf(Texts::kSoundReadError, type.c_str(), name.c_str());
    return false;
  }
  m_open = true;
  return true;
}

IDSSoundBuffer* CSoundLoader::LoadSound(const std::string& name) {
  CFile file;
  if (!file.Open(name)) return nullptr;
  IQorDS* root = SoundRoot();
  CQorHelp* holder = CQorHelp::GetSingleton();
  IQorStd* stdRoot = holder != nullptr ? holder->GetStd() : nullptr;
  if (root == nullptr || stdRoot == nullptr) return nullptr;

  // The whole file in memory behind a standard-module stream. The buffer decodes the whole
  // sound while it loads and lets the stream go, so the bytes need only outlive Load.
  const uint8_t* bytes = file.GetData();
  QorPtr<IStdFileStream> stream;
  stream.Adopt(static_cast<IStdFileStream*>(stdRoot->CreateInstance(&IID_IStdFileStream)));
  auto* buffer = static_cast<IDSSoundBuffer*>(root->CreateInstance(&IID_IDSSoundBuffer));
  if (buffer == nullptr) return nullptr;
  // An empty or unreadable file leaves the buffer unloaded (it reports SOUND_NOT_OPEN).
  if (stream && bytes != nullptr && stream->OpenMemory(bytes, file.GetSize())) {
    QorPtr<IQorInterface> reader = QorPtr<IQorInterface>::Adopting(MakeReader(CPluginRegistry::FileTypeOf(name)));
    buffer->Load(stream.Get(), AsReader(reader.Get()));
  }
  return buffer;
}

}  // namespace Qor
