// Feeds the settings-file reader: the input is the file; its first line also names a section and
// a key to look up, besides the keys the program reads. A reader that keeps only that key reads
// it as the reader that keeps everything does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ini/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Qor::Platform::CIniFile ini;
  ini.Parse(text);
  std::string first = text.substr(0, text.find('\n'));
  size_t cut = first.size() / 2;
  std::string value = ini.GetString(first.substr(0, cut), first.substr(cut), "default");
  if (value.size() > Qor::Platform::CIniFile::kMaxValue) __builtin_trap();
  Qor::Platform::CIniFile wanted;
  wanted.Want(first.substr(0, cut), first.substr(cut));
  wanted.Parse(text);
  if (wanted.GetString(first.substr(0, cut), first.substr(cut), "default") != value) __builtin_trap();
  ini.GetString("General", "FullScreen", "yes");
  ini.GetString("KeyConfig1", "BTN1", "0,0x2C");
  return 0;
}
