// Font making and the fallback for faces that are not installed.
#include "backends/win32/fonts.h"

#include <string>

#include "model/drawing.h"
#include "backends/win32/text.h"

namespace toddle::win32 {
namespace {

// The face of elements whose font names none: the Japanese system's dialog font.
constexpr wchar_t kDefaultFace[] = L"MS UI Gothic";

bool FaceInstalled(const std::wstring& face, BYTE charset) {
  LOGFONTW query{};
  query.lfCharSet = charset;
  lstrcpynW(query.lfFaceName, face.c_str(), LF_FACESIZE);
  bool found = false;
  const WindowDc screen(nullptr);
  EnumFontFamiliesExW(
      screen.Get(), &query,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<bool*>(found) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// The face itself when it is installed; otherwise the first installed Japanese face
// (model/drawing.h), which carries the Latin letters that the font mapper's own pick for the
// Shift-JIS character set may lack.
std::wstring InstalledFace(const std::wstring& face, BYTE charset) {
  if (FaceInstalled(face, charset)) return face;
  for (const char* fallback : model::kJapaneseFallbackFaces) {
    const std::wstring wide = Widen(fallback);
    if (FaceInstalled(wide, SHIFTJIS_CHARSET)) return wide;
  }
  return face;  // the font mapper chooses
}

}  // namespace

Font MakeFont(const model::FontSpec& spec, bool useDefaultFace, float twipsPerPixelY) {
  const int height = -static_cast<int>(model::FontPixelSize(spec, twipsPerPixelY));
  const std::wstring face =
      InstalledFace(useDefaultFace ? std::wstring(kDefaultFace) : Widen(spec.face), static_cast<BYTE>(spec.charset));
  return Font(CreateFontW(height, 0, 0, 0, spec.weight, FALSE, spec.underline ? TRUE : FALSE, FALSE,
                          static_cast<DWORD>(spec.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
}

}  // namespace toddle::win32
