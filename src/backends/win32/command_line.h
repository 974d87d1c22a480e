// The arguments part of a Windows command line: the text after the program's path.
// Plain C++ (no Windows types), so it can be checked on any build.
#pragma once

#include <string>

namespace toddle::win32 {

// Skips the first token (the program's path: quoted up to the closing quote, or unquoted up
// to the first blank) and the blanks after it; returns the rest unchanged.
//   "\"C:\\x\\toddle.scr\" /p 1234"  ->  "/p 1234"
//   "toddle.scr"                     ->  ""
inline std::u16string ArgumentsOf(const std::u16string& commandLine) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  std::size_t i = 0;
  const std::size_t n = commandLine.size();
  if (n > 0 && commandLine[0] == u'"') {
    i = commandLine.find(u'"', 1);
    i = (i == std::u16string::npos) ? n : i + 1;
  } else {
    while (i < n && !blank(commandLine[i])) ++i;
  }
  while (i < n && blank(commandLine[i])) ++i;
  return commandLine.substr(i);
}

}  // namespace toddle::win32
