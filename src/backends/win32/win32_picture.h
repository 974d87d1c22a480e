// A picture on Win32: its size from the file's header at once, its pixels as a DIB section made
// when it is first drawn (a Windows bitmap straight from its embedded bytes, a GIF through
// WIC), at a display scale between its renders' a copy scaled once for that scale, and for
// icon and cursor files also the icon or cursor handle the window system uses.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <memory>
#include <string>

#include "model/picture.h"
#include "backends/win32/handles.h"

namespace toddle::win32 {

// The imaging factory for the pictures that need WIC, made (with COM) at the first such
// picture, so that a run that never shows one never loads it.
class PictureCodecs {
 public:
  PictureCodecs() = default;
  ~PictureCodecs();
  PictureCodecs(const PictureCodecs&) = delete;
  PictureCodecs& operator=(const PictureCodecs&) = delete;

  IWICImagingFactory* Wic();

 private:
  ComPtr<IWICImagingFactory> wic_;
  bool tried_ = false;
  bool uninitialize_ = false;
};

class Win32Picture final : public model::Picture {
 public:
  // `bytes` (a picture file, e.g. a resource of the executable) must outlive the picture.
  // `renders` is the module whose resources may hold renders of it for larger scales.
  Win32Picture(std::string name, int widthPx, int heightPx, const BYTE* bytes, DWORD size, PictureCodecs& codecs,
               HMODULE renders = nullptr)
      : Picture(std::move(name), widthPx, heightPx), bytes_(bytes), size_(size), codecs_(&codecs), renders_(renders) {}

  // The pixels, decoded at the first call; null when they do not decode. A bitmap keeps its
  // own bit depth and palette; other kinds are 32 bits per pixel, top row first, opaque.
  HBITMAP Dib() const;
  // The pixels to draw at `scale` times the designed pixels: the render made for that scale
  // ("walk1_2x.gif" for walk1.bmp at 2) when there is one, else the picture itself. `width`
  // and `height` get the pixels' own size.
  HBITMAP DibAt(int scale, int& width, int& height) const;
  // The picture at its own size on a display of `dpi`: its designed pixels times dpi / 96
  // (each side rounded), to be drawn 1:1. At a render's own scale (96, 192) that render; at
  // any other a copy of the render of the nearest scale above (the largest, above them all)
  // scaled once with the halftone filter, kept until the picture is asked for another DPI,
  // when it is dropped. `width` and `height` get the pixels' size; null when they do not
  // decode.
  HBITMAP PixelsAt(int dpi, int& width, int& height) const;
  // Set for icon files: the icon at the system's large and small icon sizes.
  HICON BigIcon() const { return bigIcon_.Get(); }
  HICON SmallIcon() const { return smallIcon_.Get(); }
  // Set for cursor files, with the hotspot the file gives.
  HCURSOR CursorHandle() const { return cursor_.Get(); }

 private:
  friend std::shared_ptr<Win32Picture> MakePicture(PictureCodecs&, const std::string&, const BYTE*, DWORD, HMODULE);
  const BYTE* bytes_;
  DWORD size_;
  PictureCodecs* codecs_;
  HMODULE renders_;
  mutable std::shared_ptr<Win32Picture> render2x_;
  mutable bool render2xTried_ = false;
  mutable Bitmap dib_;
  mutable bool decoded_ = false;
  mutable Bitmap scaled_;  // the copy for scaledDpi_, when that is no render's scale
  mutable int scaledDpi_ = 0;
  Icon bigIcon_;
  Icon smallIcon_;
  Cursor cursor_;
};

// A picture of one file held in memory (Windows bitmap, GIF, icon or cursor). Returns nullptr
// when the bytes are none of these; the pixels are decoded later, at their first use.
std::shared_ptr<Win32Picture> MakePicture(PictureCodecs& codecs, const std::string& name, const BYTE* bytes,
                                          DWORD size, HMODULE renders = nullptr);

// The picture file built into `module` under its upper-cased file name (RCDATA), or nullptr.
std::shared_ptr<Win32Picture> LoadPictureResource(PictureCodecs& codecs, HMODULE module, const std::string& file);

}  // namespace toddle::win32
