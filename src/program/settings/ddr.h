// ddr: the settings dialog. The saver has nothing to set; the dialog says so, credits the
// author and links to the author's home page. OK (or Enter, OK being the default button) and
// the title bar's close button unload it, which ends the process.
#pragma once

#include "model/form.h"

namespace toddle::program {

// The author's home page: what Label2 shows and what a click on it opens. A reserved example
// domain, short enough to fit Label2 in its 9 point font.
inline constexpr const char* kHomePage = "https://example.com/toddle/";

// The pointer picture shown while the mouse is over the link.
inline constexpr const char* kLinkPointerFile = "link.cur";

class Ddr : public model::Form {
 public:
  // Elements in stored order. Text7 is the only member (index 0) of an element array; no
  // handler tells the members apart, so it is held as a plain element.
  enum Index { kCmdOK, kFrame2, kText4, kText6, kText7, kLabel2, kLabel3, kElementCount };

  Ddr();

  model::Element& cmdOK() { return At(kCmdOK); }
  model::Element& Frame2() { return At(kFrame2); }
  model::Element& Text4() { return At(kText4); }
  model::Element& Text6() { return At(kText6); }
  model::Element& Text7() { return At(kText7); }
  model::Element& Label2() { return At(kLabel2); }
  model::Element& Label3() { return At(kLabel3); }

 protected:
  void OnElementClick(model::Element& element) override;

 private:
  // Opens Label2's address with the shell's "open" verb; the window stays.
  void OpenLink();
};

// The stored layout of ddr.
model::FormSpec DdrLayout();

}  // namespace toddle::program
