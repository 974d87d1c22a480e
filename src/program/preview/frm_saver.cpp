// frmSAVER's layout, the reading of the pane handle, the preview set-up and the unload step.
#include "program/preview/frm_saver.h"

#include <cmath>
#include <cstdlib>

#include "model/platform.h"
#include "program/startup/module1.h"

namespace toddle::program {

model::FormSpec FrmSaverLayout() {
  model::FormSpec f;
  f.name = "frmSAVER";
  f.caption = "Form1";
  f.bounds = {0, 0, 4680, 3195};
  f.border = model::FormBorder::Borderless;
  f.taskbarButton = false;
  f.systemMenu = false;
  f.minMaxButtons = false;
  f.placedBySystem = true;  // Left and Top are set before the window is shown
  f.elements = {model::PictureBox("picMAIN", 0, 0, 2145, 1560).Stretched().WithPicture("preview.gif")};
  return f;
}

FrmSaver::FrmSaver(const Module1& module1) : Form(FrmSaverLayout()), module1_(module1) {}

void FrmSaver::OnUnload(bool&) {
  if (module1_.SaverMode != u"P") return;
  // The close comes only after this unload has finished.
  CloseApplication();
}

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

double ReadLeadingNumber(const std::u16string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;

  // Scan the longest prefix that forms a number; only ASCII characters ever get in, so the
  // narrow copy below is exact.
  std::size_t i = begin;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < end && IsDigit(text[i])) ++i;
    return i - from;
  };
  if (i < end && (text[i] == u'+' || text[i] == u'-')) ++i;
  std::size_t mantissaDigits = digits();
  if (i < end && text[i] == u'.') {
    const std::size_t point = i++;
    const std::size_t fractionDigits = digits();
    if (mantissaDigits + fractionDigits == 0) i = point;  // a lone point is no number
    mantissaDigits += fractionDigits;
  }
  if (mantissaDigits == 0) return 0;
  if (i < end && (text[i] == u'e' || text[i] == u'E')) {
    const std::size_t mark = i++;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) ++i;
    if (digits() == 0) i = mark;  // an exponent needs digits, else the number ends before it
  }

  std::string number;
  for (std::size_t k = begin; k < i; ++k) number.push_back(static_cast<char>(text[k]));
  // strtod reads the C locale's decimal point, which is the program's locale: it never
  // calls setlocale. Values beyond the double range come back as infinity.
  return std::strtod(number.c_str(), nullptr);
}

std::optional<std::int32_t> PaneHandle(const std::u16string& commandLine) {
  const std::u16string rest = commandLine.size() < 3 ? std::u16string() : commandLine.substr(2);
  // nearbyint rounds in the default mode: to nearest, halves to even.
  const double rounded = std::nearbyint(ReadLeadingNumber(rest));
  constexpr double kLowest = -2147483648.0;    // -2^31
  constexpr double kHighest = 4294967295.0;    // 2^32 - 1
  if (!(rounded >= kLowest && rounded <= kHighest)) return std::nullopt;
  const auto wide = static_cast<std::int64_t>(rounded);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));  // the low 32 bits
}

void PreviewSetup(FrmSaver& form, const std::u16string& commandLine) {
  // A handle that names no window would leave an invisible process behind for good: end
  // quietly instead. Unloading the only form ends the process; its unload step closes the
  // application, which closes nothing more.
  const std::optional<std::int32_t> pane = PaneHandle(commandLine);
  model::Platform& platform = model::CurrentPlatform();
  const std::optional<model::SizePx> paneSize = pane ? platform.Host().PaneSize(*pane) : std::nullopt;
  if (!paneSize) {
    form.Unload();
    return;
  }

  form.SetTop(0);
  form.SetLeft(0);
  const model::ScreenMetrics screen = platform.Screen();
  form.SetWidth(model::PixelsToTwips(paneSize->width, screen.twipsPerPixelX));
  form.SetHeight(model::PixelsToTwips(paneSize->height, screen.twipsPerPixelY));

  model::Element& picture = form.picMAIN();
  picture.SetLeft(0);
  picture.SetTop(0);
  picture.SetWidth(form.Width());
  picture.SetHeight(form.Height());

  form.SetCaption(kPreviewCaption);

  // Position values 0, 0 now count from the pane's corner, so the window covers the pane.
  // The pane may have gone meanwhile: then the attach failed, or the window went with the pane
  // and the window system has unloaded it. Either way nothing must be shown.
  if (!form.EmbedIn(*pane)) {
    form.Unload();
    return;
  }
  form.Show();
}

}  // namespace toddle::program
