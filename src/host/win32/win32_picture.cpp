// Pictures: sizes from the headers, pixels at first use (bitmaps straight from their bytes,
// GIFs with WIC), icon and cursor handles straight from the image data the file holds.
#include "host/win32/win32_picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/picture_header.h"
#include "host/win32/late_bound.h"
#include "host/win32/text.h"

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

WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD U32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

// The largest image of an icon or cursor file; false when the bytes are not one.
bool FindIconImage(const BYTE* bytes, DWORD size, IconImage& out) {
  if (size < 6 || U16(bytes) != 0) return false;
  const WORD type = U16(bytes + 2), count = U16(bytes + 4);
  if ((type != 1 && type != 2) || count == 0 || size < 6u + 16u * count) return false;
  bool found = false;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* e = bytes + 6 + 16 * i;
    const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    const DWORD len = U32(e + 8), offset = U32(e + 12);
    if (offset > size || len > size - offset) continue;
    if (found && w * h <= out.width * out.height) continue;
    out = {bytes + offset, len, w, h, U16(e + 4), U16(e + 6), type == 2};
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
  if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0 || w > 16384 || h > 16384) return {};
  void* bits = nullptr;
  Bitmap dib = MakeDib(static_cast<int>(w), static_cast<int>(h), &bits);
  if (!dib) return {};
  const UINT stride = w * 4;
  if (FAILED(converter->CopyPixels(nullptr, stride, stride * h, static_cast<BYTE*>(bits)))) return {};
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return dib;
}

// A Windows bitmap file as a DIB section of its own depth and palette: its header and bits
// copied as they are. Null for what this does not read (then WIC tries).
Bitmap BitmapFromFile(const BYTE* bytes, DWORD size) {
  if (size < 14 + sizeof(BITMAPINFOHEADER) || bytes[0] != 'B' || bytes[1] != 'M') return {};
  const DWORD bitsOffset = U32(bytes + 10);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes + 14);
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || h.biPlanes != 1 || h.biWidth <= 0 ||
      h.biWidth > 16384 || h.biHeight == 0 || h.biHeight < -16384 || h.biHeight > 16384) {
    return {};
  }
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32) return {};
  const DWORD colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount)) : 0;
  if (colours > 256 || 14 + h.biSize + colours * sizeof(RGBQUAD) > bitsOffset) return {};
  const DWORD stride = ((static_cast<DWORD>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  const DWORD rows = static_cast<DWORD>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  if (bitsOffset > size || stride * rows > size - bitsOffset) return {};
  // The header and palette as the file has them (the header may be a longer version).
  std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD));
  std::memcpy(header.data(), &h, sizeof(BITMAPINFOHEADER));
  reinterpret_cast<BITMAPINFOHEADER*>(header.data())->biSize = sizeof(BITMAPINFOHEADER);
  std::memcpy(header.data() + sizeof(BITMAPINFOHEADER), bytes + 14 + h.biSize, colours * sizeof(RGBQUAD));
  void* bits = nullptr;
  Bitmap dib(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(header.data()), DIB_RGB_COLORS, &bits,
                              nullptr, 0));
  if (!dib || !bits) return {};
  std::memcpy(bits, bytes + bitsOffset, stride * rows);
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
    if (auto* coUninitialize = LateBound<void WINAPI()>(L"ole32.dll", "CoUninitialize")) coUninitialize();
  }
}

IWICImagingFactory* PictureCodecs::Wic() {
  if (tried_) return wic_.Get();
  tried_ = true;
  auto* coInitialize = LateBound<HRESULT WINAPI(LPVOID, DWORD)>(L"ole32.dll", "CoInitializeEx");
  auto* coCreate = LateBound<HRESULT WINAPI(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*)>(L"ole32.dll", "CoCreateInstance");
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
      const std::string& name = Name();
      render2x_ = LoadPictureResource(*codecs_, renders_, name.substr(0, name.rfind('.')) + "_2x.gif");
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

std::shared_ptr<Win32Picture> MakePicture(PictureCodecs& codecs, const std::string& name, const BYTE* bytes,
                                          DWORD size, HMODULE renders) {
  IconImage icon;
  if (!FindIconImage(bytes, size, icon)) {
    int width = 0, height = 0;
    if (!host::PictureSizeFromHeader(bytes, size, width, height)) return nullptr;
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
