// ddr: the settings dialog. The saver has nothing to set; the dialog says so, credits the
// author and links to the author's home page.
#pragma once

#include "host/form.h"

namespace toddle {

class Ddr : public host::Form {
 public:
  Ddr();
};

host::FormSpec DdrLayout();

}  // namespace toddle
