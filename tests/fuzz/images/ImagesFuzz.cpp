// Arbitrary bytes as a picture of the game: through the graphics loader as a rule image is read
// (size, then every pixel decoded), through the texture loader into a texture (32 and 16 bits
// a pixel, on the recording stand-in of the drawing module), and as an inline image of message
// markup. Decoding stays inside the bytes and the buffers; sizes the bytes cannot back are
// refused before anything is allocated for them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/Core/FileCache.h"
#include "game/Core/GraphicsLoader.h"
#include "game/Core/QorHelp.h"
#include "game/Drawing/TextLayout.h"
#include "game/Drawing/TextureLoader.h"
#include "tests/fuzz/FuzzFolder.h"
#include "tests/support/FakeD3D.h"

namespace {

struct World {
  World() : folder("images"), help(folder.path, std::string(QOR_BIN_DIR) + "/System") {
    if (Qor::IQorInterface* std = help.LoadModule(Qor::MODULE_STD)) {
      help.AttachRoot(Qor::MODULE_STD, std);
      std->Release();
    }
    auto* d3d = new QorTest::FakeD3D();
    help.AttachRoot(Qor::MODULE_D3D, d3d);
    d3d->Release();
    textures = std::make_unique<Qor::CTextureLoader>();
  }
  QorFuzz::Folder folder;
  Qor::CQorHelp help;
  std::unique_ptr<Qor::CTextureLoader> textures;
};

// What a rule image may be at most (the transitions refuse larger ones before decoding).
constexpr uint64_t kLargestDecode = 2048u * 2048u;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  QorFuzz::WriteFile(world.folder.path + "img/fuzz.bmp", data, size);
  Qor::CFileCache::Get().Reset();

  {
    Qor::CGraphicsLoader image;
    if (image.Open("img/fuzz.bmp")) {
      const uint32_t width = image.GetWidth();
      const int32_t height = image.GetHeight();
      if (width > 0 && height > 0 && uint64_t {width} * static_cast<uint64_t>(height) <= kLargestDecode) {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
        image.Decode(pixels.data(), static_cast<int32_t>(width * 4), 0);
      }
    }
  }

  world.textures->LoadTexture("img/fuzz.bmp");
  world.textures->PurgeCache();

  Qor::TextPage page;
  page.width = 160;
  page.height = 96;
  page.canvas = std::make_shared<Qor::CGOutStr>(page.width, page.height);
  {
    Qor::TextLayout layout(page);
    layout.Layout("a\\g[img/fuzz.bmp]b\\gb[img/fuzz.bmp]c", nullptr);
  }
  page.commands.clear();
  world.textures->PurgeCache();
  return 0;
}
