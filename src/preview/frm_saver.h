// frmSAVER: the preview window, embedded into the screen-saver host's preview pane.
#pragma once

#include <string>

#include "host/form.h"

namespace toddle {

class FrmSaver : public host::Form {
 public:
  enum Index { kPicMAIN, kElementCount };
  FrmSaver();
  host::Element& picMAIN() { return At(kPicMAIN); }

 protected:
  void OnUnload(bool& cancel) override;
};

host::FormSpec FrmSaverLayout();

// Sizes the loaded window to the pane named on the command line, makes it the pane's child
// and shows it.
void PreviewSetup(FrmSaver& form, const std::u16string& commandLine);

}  // namespace toddle
