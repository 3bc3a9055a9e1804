#include "platform/ini/IniFile.h"

#include <cstdint>
#include <vector>

#include "platform/files/GameFiles.h"
#include "platform/text/Cp932.h"

namespace Qor::Platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The first single byte c, stepping over double-byte characters (a trail byte may equal it).
size_t FindSingle(const std::string& text, char c) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsCp932LeadByte(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == c) return i;
  }
  return std::string::npos;
}

std::string Cut(std::string value) {
  if (value.size() > CIniFile::kMaxValue) value.resize(CIniFile::kMaxValue);
  return value;
}

}  // namespace

bool CIniFile::Load(const std::string& gamePath) {
  m_sections.clear();
  std::vector<uint8_t> data;
  if (!ReadWholeFile(gamePath, data)) return false;
  Parse(std::string(data.begin(), data.end()));
  return true;
}

void CIniFile::Parse(const std::string& text) {
  m_sections.clear();
  std::map<std::string, std::string>* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    // A NUL ends the line's text.
    if (auto nul = line.find('\0'); nul != std::string::npos) line = Trim(line.substr(0, nul));
    if (line.empty()) continue;
    if (line[0] == '[') {
      size_t close = FindSingle(line, ']');
      std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      // Sections of the same name are one section; the first value of each key stays.
      current = &m_sections[FoldCaseCp932(name)];
      continue;
    }
    if (current == nullptr) continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = Trim(line.substr(0, equals));
    if (key.empty()) continue;
    std::string value = Trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    current->emplace(FoldCaseCp932(key), Cut(std::move(value)));
  }
}

std::string CIniFile::GetString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  auto s = m_sections.find(FoldCaseCp932(section));
  if (s != m_sections.end()) {
    auto k = s->second.find(FoldCaseCp932(key));
    if (k != s->second.end()) return k->second;
  }
  return Cut(defaultValue);
}

bool CIniFile::HasKey(const std::string& section, const std::string& key) const {
  auto s = m_sections.find(FoldCaseCp932(section));
  return s != m_sections.end() && s->second.count(FoldCaseCp932(key)) != 0;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& gamePath) {
  CIniFile file;
  file.Load(gamePath);
  return file.GetString(section, key, defaultValue);
}

}  // namespace Qor::Platform
