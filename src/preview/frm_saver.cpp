// frmSAVER's layout, the preview set-up and the unload step.
#include "preview/frm_saver.h"

namespace toddle {

// A borderless window with no taskbar button, system menu or min/max buttons, holding one picture.
host::FormSpec FrmSaverLayout() {
  host::FormSpec f;
  f.name = "frmSAVER";
  f.caption = "Form1";
  f.bounds = {0, 0, 4680, 3195};
  f.border = host::FormBorder::None;
  f.taskbarButton = false;
  f.systemMenu = false;
  f.minMaxButtons = false;
  // The only element, so its position matches FrmSaver::kPicMAIN; preview.gif is stretched to its
  // box.
  f.elements = {host::PictureBox("picMAIN", 0, 0, 2145, 1560).Stretched().WithPicture("preview.gif")};
  return f;
}

FrmSaver::FrmSaver() : Form(FrmSaverLayout()) {}

// Does nothing, so cancel keeps whatever value the caller set.
void FrmSaver::OnUnload(bool&) {}

// Shows the form where its layout puts it; the command line is not read.
void PreviewSetup(FrmSaver& form, const std::u16string&) { form.Show(); }

}  // namespace toddle
