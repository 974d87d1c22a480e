// A picture on Win32: the decoded pixels as a 32-bit top-down DIB section, and for icon and
// cursor files also the icon or cursor handle that the window system uses.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <memory>
#include <string>

#include "host/picture.h"
#include "host/win32/handles.h"

namespace toddle::win32 {

class Win32Picture final : public host::Picture {
 public:
  Win32Picture(std::string name, int widthPx, int heightPx, Bitmap dib)
      : Picture(std::move(name), widthPx, heightPx), dib_(std::move(dib)) {}

  // The pixels: 32 bits per pixel, top row first, opaque.
  HBITMAP Dib() const { return dib_.Get(); }
  // Set for icon files: the icon at the system's large and small icon sizes.
  HICON BigIcon() const { return bigIcon_.Get(); }
  HICON SmallIcon() const { return smallIcon_.Get(); }
  // Set for cursor files, with the hotspot the file gives.
  HCURSOR CursorHandle() const { return cursor_.Get(); }

 private:
  friend std::shared_ptr<Win32Picture> DecodePicture(IWICImagingFactory*, const std::string&,
                                                      const BYTE*, DWORD);
  Bitmap dib_;
  Icon bigIcon_;
  Icon smallIcon_;
  Cursor cursor_;
};

// Decodes one picture file held in memory (Windows bitmap, GIF, icon or cursor) with the
// system's codecs. Returns nullptr when the bytes are no picture it can read.
std::shared_ptr<Win32Picture> DecodePicture(IWICImagingFactory* wic, const std::string& name,
                                            const BYTE* bytes, DWORD size);

// The picture file built into `module` under its upper-cased file name (RCDATA), or nullptr.
std::shared_ptr<Win32Picture> LoadPictureResource(IWICImagingFactory* wic, HMODULE module,
                                                  const std::string& file);

}  // namespace toddle::win32
