// Pictures: sizes from the headers, pixels at first use (bitmaps straight from their bytes,
// GIFs with WIC), a copy scaled once for a display scale between the renders' scales, icon and
// cursor handles straight from the image data the file holds.
#include "backends/win32/win32_picture.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "model/display_scale.h"
#include "model/picture_header.h"
#include "winapi/late_bound.h"
#include "backends/win32/text.h"

namespace toddle::win32 {
namespace {

// An icon or cursor file: a directory of images, each a BITMAPINFOHEADER-based image.
struct IconImage {
  const BYTE* bytes = nullptr;
  DWORD size = 0;
  int width = 0, height = 0;
  int hotX = 0, hotY = 0;
  bool cursor = false;
};

using model::ReadU16LE;
using model::ReadU32LE;

// The largest image of an icon or cursor file; false when the bytes are not one.
bool FindIconImage(const BYTE* bytes, DWORD size, IconImage& out) {
  if (size < 6 || ReadU16LE(bytes) != 0) return false;
  const WORD type = ReadU16LE(bytes + 2), count = ReadU16LE(bytes + 4);
  if ((type != 1 && type != 2) || count == 0 || size < 6u + 16u * count) return false;
  bool found = false;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* e = bytes + 6 + 16 * i;
    const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    const DWORD len = ReadU32LE(e + 8), offset = ReadU32LE(e + 12);
    if (offset > size || len > size - offset) continue;
    if (found && w * h <= out.width * out.height) continue;
    out = {bytes + offset, len, w, h, ReadU16LE(e + 4), ReadU16LE(e + 6), type == 2};
    found = true;
  }
  return found;
}

Bitmap MakeDib(int width, int height, void** bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // top row first
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return Bitmap(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0));
}

// Decodes the first frame with WIC into a new DIB section.
Bitmap DecodeWithWic(IWICImagingFactory* wic, const BYTE* bytes, DWORD size, int& width, int& height) {
  if (!wic) return {};
  ComPtr<IWICStream> stream;
  if (FAILED(wic->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), size))) {
    return {};
  }
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(wic->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                          decoder.Put()))) {
    return {};
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.Put()))) return {};
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(wic->CreateFormatConverter(converter.Put())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
    return {};
  }
  UINT w = 0, h = 0;
  constexpr UINT kMaxSide = model::kMaxPictureSide;
  if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return {};
  void* bits = nullptr;
  Bitmap dib = MakeDib(static_cast<int>(w), static_cast<int>(h), &bits);
  if (!dib) return {};
  const UINT stride = w * 4;
  if (FAILED(converter->CopyPixels(nullptr, stride, stride * h, static_cast<BYTE*>(bits)))) return {};
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return dib;
}

// A Windows bitmap file as a DIB section of its own depth and palette, its rows copied as they
// are. The shared layout decides which files are read, exactly as the software painters'
// decoder does. Null for what it refuses (then WIC tries).
Bitmap BitmapFromFile(const BYTE* bytes, DWORD size) {
  const std::optional<model::BitmapLayout> layout = model::ParseBitmap(bytes, size);
  if (!layout) return {};
  // A plain info header with the file's own size, depth and the colours the depth indexes,
  // then those colours as the file has them (whatever longer header the file carries).
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = layout->width;
  info.biHeight = layout->topDown ? -layout->height : layout->height;
  info.biPlanes = 1;
  info.biBitCount = static_cast<WORD>(layout->bitsPerPixel);
  info.biCompression = BI_RGB;
  info.biClrUsed = static_cast<DWORD>(layout->paletteEntries);
  const std::size_t paletteBytes = layout->paletteEntries * sizeof(RGBQUAD);
  std::vector<BYTE> header(sizeof info + paletteBytes);
  std::memcpy(header.data(), &info, sizeof info);
  std::memcpy(header.data() + sizeof info, bytes + layout->paletteOffset, paletteBytes);
  void* bits = nullptr;
  Bitmap dib(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(header.data()), DIB_RGB_COLORS, &bits,
                              nullptr, 0));
  if (!dib || !bits) return {};
  // DIB section rows are padded to 4 bytes, as the file's are.
  std::memcpy(bits, bytes + layout->bitsOffset, layout->stride * static_cast<std::size_t>(layout->height));
  return dib;
}

HICON IconFromImage(const IconImage& image, int cx, int cy) {
  if (!image.cursor) {
    return CreateIconFromResourceEx(const_cast<BYTE*>(image.bytes), image.size, TRUE, 0x00030000, cx, cy,
                                    LR_DEFAULTCOLOR);
  }
  // Cursor resources start with the hotspot, then the image as the file holds it.
  std::vector<BYTE> data(4 + image.size);
  data[0] = static_cast<BYTE>(image.hotX);
  data[1] = static_cast<BYTE>(image.hotX >> 8);
  data[2] = static_cast<BYTE>(image.hotY);
  data[3] = static_cast<BYTE>(image.hotY >> 8);
  std::memcpy(data.data() + 4, image.bytes, image.size);
  return CreateIconFromResourceEx(data.data(), static_cast<DWORD>(data.size()), FALSE, 0x00030000, cx, cy,
                                  LR_DEFAULTCOLOR);
}

// A copy of `source` (a DIB section of sw x sh pixels) at width x height, scaled with the
// halftone filter: each pixel the average of the source pixels it covers.
Bitmap ScaledCopy(HBITMAP source, int sw, int sh, int width, int height) {
  void* bits = nullptr;
  Bitmap copy = MakeDib(width, height, &bits);
  MemoryDc from(CreateCompatibleDC(nullptr)), to(CreateCompatibleDC(nullptr));
  if (!copy || !from || !to) return {};
  SelectedObject read(from.Get(), source), write(to.Get(), copy.Get());
  SetStretchBltMode(to.Get(), HALFTONE);
  SetBrushOrgEx(to.Get(), 0, 0, nullptr);
  if (!StretchBlt(to.Get(), 0, 0, width, height, from.Get(), 0, 0, sw, sh, SRCCOPY)) return {};
  return copy;
}

// Pixels of an icon or cursor the codecs do not read: the handle drawn onto black.
Bitmap DrawIconPixels(HICON icon, int width, int height) {
  void* bits = nullptr;
  Bitmap dib = MakeDib(width, height, &bits);
  if (!dib) return {};
  std::memset(bits, 0, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  MemoryDc dc(CreateCompatibleDC(nullptr));
  SelectedObject select(dc.Get(), dib.Get());
  DrawIconEx(dc.Get(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
  return dib;
}

}  // namespace

PictureCodecs::~PictureCodecs() {
  wic_.Reset();
  if (uninitialize_) {
    if (auto* coUninitialize = winapi::LateBound<void WINAPI()>(L"ole32.dll", "CoUninitialize")) coUninitialize();
  }
}

IWICImagingFactory* PictureCodecs::Wic() {
  if (tried_) return wic_.Get();
  tried_ = true;
  auto* coInitialize = winapi::LateBound<HRESULT WINAPI(LPVOID, DWORD)>(L"ole32.dll", "CoInitializeEx");
  auto* coCreate = winapi::LateBound<HRESULT WINAPI(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*)>(L"ole32.dll", "CoCreateInstance");
  if (!coInitialize || !coCreate) return nullptr;
  // Already initialised on this thread (a host of its own): S_FALSE, balanced all the same.
  uninitialize_ = SUCCEEDED(coInitialize(nullptr, COINIT_APARTMENTTHREADED));
  coCreate(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
           reinterpret_cast<void**>(wic_.Put()));
  return wic_.Get();
}

HBITMAP Win32Picture::Dib() const {
  if (decoded_) return dib_.Get();
  decoded_ = true;
  if (bigIcon_ || cursor_) {
    // Icons and cursors: their handle drawn onto black.
    dib_ = DrawIconPixels(bigIcon_ ? bigIcon_.Get() : cursor_.Get(), WidthPx(), HeightPx());
    return dib_.Get();
  }
  dib_ = BitmapFromFile(bytes_, size_);
  if (!dib_) {
    int width = 0, height = 0;
    dib_ = DecodeWithWic(codecs_->Wic(), bytes_, size_, width, height);
    // The size was promised from the header; pixels of another size would be drawn wrongly.
    if (dib_ && (width != WidthPx() || height != HeightPx())) dib_.Reset();
  }
  return dib_.Get();
}

HBITMAP Win32Picture::DibAt(int scale, int& width, int& height) const {
  if (scale >= 2 && renders_) {
    if (!render2xTried_) {
      render2xTried_ = true;
      render2x_ = LoadPictureResource(*codecs_, renders_, model::RenderName(Name(), 2));
      // A render of another size than twice the picture is not this picture's.
      if (render2x_ && (render2x_->WidthPx() != 2 * WidthPx() || render2x_->HeightPx() != 2 * HeightPx())) {
        render2x_.reset();
      }
    }
    if (render2x_ && render2x_->Dib()) {
      width = render2x_->WidthPx();
      height = render2x_->HeightPx();
      return render2x_->Dib();
    }
  }
  width = WidthPx();
  height = HeightPx();
  return Dib();
}

HBITMAP Win32Picture::PixelsAt(int dpi, int& width, int& height) const {
  if (dpi <= 0) dpi = model::kDesignDpi;
  const int w = std::max(1, MulDiv(WidthPx(), dpi, model::kDesignDpi));
  const int h = std::max(1, MulDiv(HeightPx(), dpi, model::kDesignDpi));
  int sw = 0, sh = 0;
  const HBITMAP source = DibAt(model::RenderScaleFor(dpi, {1, 2}), sw, sh);
  width = w;
  height = h;
  if (!source || (sw == w && sh == h)) {
    scaled_.Reset();
    scaledDpi_ = 0;
    return source;
  }
  if (scaledDpi_ != dpi) {
    scaled_.Reset();
    scaled_ = ScaledCopy(source, sw, sh, w, h);
    scaledDpi_ = dpi;
  }
  return scaled_.Get();
}

std::shared_ptr<Win32Picture> MakePicture(PictureCodecs& codecs, const std::string& name, const BYTE* bytes,
                                          DWORD size, HMODULE renders) {
  IconImage icon;
  if (!FindIconImage(bytes, size, icon)) {
    int width = 0, height = 0;
    if (!model::PictureSizeFromHeader(bytes, size, width, height)) return nullptr;
    return std::make_shared<Win32Picture>(name, width, height, bytes, size, codecs, renders);
  }
  Icon big(IconFromImage(icon, icon.width, icon.height));
  if (!big) return nullptr;
  auto picture = std::make_shared<Win32Picture>(name, icon.width, icon.height, bytes, size, codecs);
  if (icon.cursor) {
    picture->cursor_.Reset(big.Release());
  } else {
    picture->bigIcon_ = std::move(big);
    picture->smallIcon_.Reset(IconFromImage(icon, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)));
  }
  return picture;
}

std::shared_ptr<Win32Picture> LoadPictureResource(PictureCodecs& codecs, HMODULE module, const std::string& file) {
  std::string name = file;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  const std::wstring resourceName = Widen(name);
  HRSRC info = FindResourceW(module, resourceName.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!info) return nullptr;
  HGLOBAL loaded = LoadResource(module, info);
  const DWORD size = SizeofResource(module, info);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return nullptr;
  return MakePicture(codecs, file, static_cast<const BYTE*>(bytes), size, module);
}

}  // namespace toddle::win32
