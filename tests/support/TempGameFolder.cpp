#include "tests/support/TempGameFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

#include "platform/files/GameFiles.h"

namespace QorTest {
namespace fs = std::filesystem;

namespace {

// The folder is looked at from outside the program, as a player would look at it once the
// program's whole-file writes (which land on a thread of their own) have landed.
void Settle() { Qor::Platform::FinishPendingWrites(); }

}  // namespace

TempGameFolder::TempGameFolder() {
  std::string pattern = (fs::temp_directory_path() / "qorgame-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = std::string(name.data()) + "/";
}

TempGameFolder::~TempGameFolder() {
  Settle();
  std::error_code ec;
  // Give back write permission first so that read-only fixtures can be removed too.
  for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(m_path, ec);
}

std::string TempGameFolder::PathOf(const std::string& relative) const { return m_path + relative; }

void TempGameFolder::WriteFile(const std::string& relative, const std::string& bytes) const {
  Settle();
  fs::path path = PathOf(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempGameFolder::WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes) const {
  WriteFile(relative, std::string(bytes.begin(), bytes.end()));
}

std::string TempGameFolder::ReadFile(const std::string& relative) const {
  Settle();
  std::ifstream in(PathOf(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempGameFolder::Exists(const std::string& relative) const {
  Settle();
  return fs::exists(PathOf(relative));
}

void TempGameFolder::MakeFolder(const std::string& relative) const { fs::create_directories(PathOf(relative)); }

}  // namespace QorTest
