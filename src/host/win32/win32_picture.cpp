// Picture decoding: WIC for the pixels; icon and cursor handles straight from the image data
// that the icon or cursor file holds.
#include "host/win32/win32_picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

std::shared_ptr<Win32Picture> DecodePicture(IWICImagingFactory* wic, const std::string& name,
                                            const BYTE* bytes, DWORD size) {
  IconImage icon;
  const bool isIcon = FindIconImage(bytes, size, icon);
  int width = 0, height = 0;
  Bitmap dib = isIcon && icon.cursor ? Bitmap() : DecodeWithWic(wic, bytes, size, width, height);

  if (!isIcon) {
    if (!dib) return nullptr;
    return std::make_shared<Win32Picture>(name, width, height, std::move(dib));
  }

  Icon big(IconFromImage(icon, icon.width, icon.height));
  if (!big) return nullptr;
  if (!dib) {
    width = icon.width;
    height = icon.height;
    dib = DrawIconPixels(big.Get(), width, height);
    if (!dib) return nullptr;
  }
  auto picture = std::make_shared<Win32Picture>(name, width, height, std::move(dib));
  if (icon.cursor) {
    picture->cursor_.Reset(big.Release());
  } else {
    picture->bigIcon_ = std::move(big);
    picture->smallIcon_.Reset(
        IconFromImage(icon, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)));
  }
  return picture;
}

std::shared_ptr<Win32Picture> LoadPictureResource(IWICImagingFactory* wic, HMODULE module,
                                                  const std::string& file) {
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
  return DecodePicture(wic, file, static_cast<const BYTE*>(bytes), size);
}

}  // namespace toddle::win32
