// Lines that the program's logs write of their own, for tests that read a log whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace QorTest {

// The line with which "System.txt", as it closes, says how many more times a message text came
// after its first copy (the text as quoted: without its line end).
inline std::string RepeatCountLine(const std::string& text, uint64_t more) {
  return "The message \"" + text + "\" came " + std::to_string(more) + (more == 1 ? " more time\n" : " more times\n");
}

// How many times a part occurs in a log's text.
inline size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace QorTest
