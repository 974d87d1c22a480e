// ddr's layout and handlers.
#include "settings/ddr.h"

namespace toddle {

// Each call builds a fresh spec by value; the Ddr constructor passes it straight to Form.
host::FormSpec DdrLayout() {
  host::FormSpec f;
  f.name = "ddr";
  f.caption = "Form1";
  f.bounds = {0, 0, 3675, 2370};
  f.backColor = {255, 192, 192};
  f.border = host::FormBorder::Sizable;
  f.icon = "toddle.ico";
  return f;
}

// All of ddr's layout comes from DdrLayout.
Ddr::Ddr() : Form(DdrLayout()) {}

}  // namespace toddle
