#include "game/Core/SoundLoader.h"

#include <new>

#include "game/Core/File.h"
#include "game/Core/GDebug.h"
#include "game/Core/PluginRegistry.h"
#include "game/Core/QorHelp.h"
#include "interfaces/IQorStd.h"

#if __has_include("interfaces/ISoundReader.h")
#include "interfaces/ISoundReader.h"
#define QOR_HAS_SOUND_READER 1
#else
#define QOR_HAS_SOUND_READER 0
#endif

namespace Qor {
namespace {

// "すでに開かれています\r\n"
constexpr char kAlreadyOpen[] = "\x82\xB7\x82\xC5\x82\xC9\x8AJ\x82\xA9\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\r\n";
// "アーカイブから%sを開くのに失敗しました\r\n"
constexpr char kCannotOpen[] =
    "\x83""A\x81[\x83J\x83""C\x83u\x82\xA9\x82\xE7%s\x82\xF0\x8AJ\x82\xAD\x82\xCC\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC"
    "\x82\xB5\x82\xBD\r\n";
// "%s型音楽%sからのデータ読み込みエラー\r\n"
constexpr char kRefused[] =
    "%s\x8C^\x89\xB9\x8Ay%s\x82\xA9\x82\xE7\x82\xCC\x83""f\x81[\x83^\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83G\x83\x89\x81["
    "\r\n";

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

ISoundReader* AsReader(IQorInterface* instance) {
#if QOR_HAS_SOUND_READER
  return static_cast<ISoundReader*>(instance);
#else
  if (instance != nullptr) DebugPrintf("Sound plug-in readers cannot be handed to the sound module yet\n");
  return nullptr;
#endif
}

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
    DebugPrintf("%s", kAlreadyOpen);
    return false;
  }
  QorPtr<CPellArcPlugin> source = QorPtr<CPellArcPlugin>::Adopting(new (std::nothrow) CPellArcPlugin());
  if (!source || !source->Open(name)) {
    DebugPrintf(kCannotOpen, name.c_str());
    return false;
  }
  m_source = source;

  std::string type = CPluginRegistry::FileTypeOf(name);
  m_reader.Adopt(MakeReader(type));
  bool opened = m_stream && m_stream->Open(m_source.Get(), type.c_str(), loop, loopStartMs, AsReader(m_reader.Get()));
  if (!opened) {
    DebugPrintf(kRefused, type.c_str(), name.c_str());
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
