// The hack's command line, by the X11 screen-saver daemon's conventions for hacks: --root
// draws on the virtual root, --window-id ID in a given window (the settings tool's preview
// adds it after --root, so it wins), neither opens a window of its own. Options take one
// dash or two.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace toddle::hack {

struct Options {
  enum class Where { OwnWindow, VirtualRoot, Window };
  Where where = Where::OwnWindow;
  unsigned long window = 0;  // with Where::Window
  std::string display;       // empty: $DISPLAY
  bool help = false;
};

// The arguments after the program's name. None, with `error` saying why, when they are wrong.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// A window id as the daemon writes it: decimal, or hexadecimal after 0x; none for anything
// else, for 0 and for values past 32 bits.
std::optional<unsigned long> ParseWindowId(const std::string& text);

// One line: the options in brief.
extern const char kUsage[];
// What --help prints.
extern const char kHelp[];

}  // namespace toddle::hack
