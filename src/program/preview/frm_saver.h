// frmSAVER: the preview window, embedded into the screen-saver host's preview pane. One
// stretched picture fills it; it lives until the pane goes away, and then ends the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/form.h"

namespace toddle::program {

struct Module1;

// The caption of the preview window: deliberately not the single-instance marker, so a running
// preview never stops a saver or settings start.
inline constexpr const char* kPreviewCaption = "tavrel";

class FrmSaver : public model::Form {
 public:
  // Elements in stored order.
  enum Index { kPicMAIN, kElementCount };

  // `module1` gives the request letter the unload step reads.
  explicit FrmSaver(const Module1& module1);

  model::Element& picMAIN() { return At(kPicMAIN); }

 protected:
  // In preview mode, closes the application window, which ends the process.
  void OnUnload(bool& cancel) override;

 private:
  const Module1& module1_;
};

// The stored layout of frmSAVER.
model::FormSpec FrmSaverLayout();

// Reads the decimal number at the start of `text` after blanks at both ends are removed: an
// optional sign, digits, an optional fraction and an optional exponent. The first character
// that cannot continue the number ends it; a text without a leading number reads as 0.
double ReadLeadingNumber(const std::u16string& text);

// The pane handle of a preview command line: the number from its third character on, rounded
// to a whole number (halves to even). The host writes handles as signed or unsigned decimal
// numbers, so every whole value from -2^31 to 2^32 - 1 is taken and its low 32 bits are the
// handle. Empty when the number lies beyond that range: it names no window.
std::optional<std::int32_t> PaneHandle(const std::u16string& commandLine);

// Run for the preview request right after frmSAVER is loaded: sizes the window and its picture
// to the pane named on the command line, makes the window a child of the pane and shows it
// there. When the handle names no window, or the pane is gone before the window is attached,
// it unloads the window instead, unshown, and the process ends.
void PreviewSetup(FrmSaver& form, const std::u16string& commandLine);

}  // namespace toddle::program
