// A temporary game folder for one test: made empty under /tmp, removed with everything in it
// when the object goes. Files are written with their bytes exactly as given. Reading, writing and
// removing it wait first for the whole-file writes that the program has queued.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QorTest {

class TempGameFolder {
public:
  TempGameFolder();
  ~TempGameFolder();
  TempGameFolder(const TempGameFolder&) = delete;
  TempGameFolder& operator=(const TempGameFolder&) = delete;

  // The folder's native path with a trailing "/".
  const std::string& Path() const { return m_path; }
  // Native path of a name inside the folder ("/" separated, folders made as needed).
  std::string PathOf(const std::string& relative) const;

  void WriteFile(const std::string& relative, const std::string& bytes) const;
  void WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes) const;
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeFolder(const std::string& relative) const;

private:
  std::string m_path;
};

}  // namespace QorTest
