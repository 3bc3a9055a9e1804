// Writes the WAV fuzz target's seed corpus: small valid files of each layout, odd chunks (with and
// without their pad bytes), a LIST chunk holding "data", a "fmt " size past the end, a truncated
// file and a wrong rate field.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/WavWriter.h"

using QorTest::WavWriter;

namespace {

// Returns true only if every byte was written and the file then closed without error; fclose runs
// even after a short write, and a failed open returns false at once.
bool Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Byte i is i*13 cut to 8 bits (index 20 gives 260, stored as 4); because 13 is odd, the first 256
// values are all different.
std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 13);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  // The &= does not stop early, so every seed is still written after one fails, and main returns 1
  // if any did.
  ok &= Write(folder, "mono8.wav", WavWriter(1, 8000, 8).Data(Ramp(64)).Bytes());
  ok &= Write(folder, "stereo16.wav", WavWriter(2, 44100, 16).Data(Ramp(256)).Bytes());
  ok &= Write(folder, "mono24.wav", WavWriter(1, 22050, 24).Data(Ramp(96)).Bytes());
  ok &= Write(folder, "odd_chunks.wav",
              WavWriter(2, 11025, 8).ChunkBeforeFmt("JUNK", Ramp(3)).FmtExtra({0, 0}).ChunkBeforeData("fact", Ramp(5))
                  .Data(Ramp(40)).ChunkAfterData("LIST", Ramp(7)).Bytes());
  // The LIST body holds the bytes "data", a size of 4 and four bytes, which look like a data chunk
  // ahead of the real one.
  ok &= Write(folder, "list_data.wav",
              WavWriter(1, 8000, 16)
                  .ChunkBeforeData("LIST", {'I', 'N', 'F', 'O', 'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4})
                  .Data(Ramp(32)).Bytes());
  // The chunk sizes 15, 5 and 33 are odd, and without pad bytes each later chunk header starts at
  // an odd offset.
  ok &= Write(folder, "unpadded.wav",
              WavWriter(1, 8000, 8).ChunkBeforeData("LIST", Ramp(15)).ChunkBeforeData("fact", Ramp(5))
                  .Data(Ramp(33)).WithoutPadBytes().Bytes());
  ok &= Write(folder, "fmt_past_end.wav", WavWriter(1, 8000, 8).FmtSizeField(0xFFFFFFF0u).Data(Ramp(48)).Bytes());
  auto truncated = WavWriter(2, 44100, 16).Data(Ramp(400)).DataSizeField(100000).Bytes();
  // The size field claims 100000 data bytes, and the file then loses its last 3 bytes as well.
  truncated.resize(truncated.size() - 3);
  ok &= Write(folder, "truncated.wav", truncated);
  ok &= Write(folder, "wrong_rate.wav", WavWriter(2, 22050, 16).BytesPerSecond(7).BlockAlign(3).Data(Ramp(64)).Bytes());
  ok &= Write(folder, "float.wav", WavWriter(1, 8000, 32).FormatTag(3).Data(Ramp(32)).Bytes());
  return ok ? 0 : 1;
}
