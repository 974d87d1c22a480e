// A screenshot of one of KWin's outputs, for the Wayland tests: KWin's screenshot service
// (org.kde.KWin.ScreenShot2 on the session bus) writes the output's pixels into a pipe, at the
// output's own resolution and without the pointer's image, and this writes them out as a binary
// PPM, as grim does on sway.
//
//   toddle_kwin_screenshot OUTPUT FILE
//
// Run as the session's user with DBUS_SESSION_BUS_ADDRESS set (the bus accepts only its
// owner); KWin must run with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1, as it allows screenshots
// only to its own programs otherwise. Status 0 once FILE is written, 1 with a line on standard
// error when anything fails.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// QImage's formats that KWin's screenshots come in (QImage::Format's values).
constexpr std::uint32_t kRgb32 = 4, kArgb32 = 5, kArgb32Premultiplied = 6;
constexpr std::uint32_t kRgbx8888 = 16, kRgba8888 = 17, kRgba8888Premultiplied = 18;

int Fail(const std::string& why) {
  std::fprintf(stderr, "toddle_kwin_screenshot: %s\n", why.c_str());
  return 1;
}

std::uint32_t Number(GVariant* results, const char* key) {
  std::uint32_t value = 0;
  g_variant_lookup(results, key, "u", &value);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: toddle_kwin_screenshot OUTPUT FILE");
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return Fail(std::string("no session bus: ") + error->message);

  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) return Fail("no pipe");
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&pipe[1], 1);  // owns the writing end now
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureScreen",
      g_variant_new("(sa{sv}h)", argv[1], &options, 0), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 30000,
      fds, nullptr, nullptr, &error);
  // KWin writes the pixels after its reply; the pipe ends when its copy of the writing end
  // closes.
  g_object_unref(fds);
  if (!reply) {
    close(pipe[0]);
    return Fail(std::string("CaptureScreen: ") + error->message);
  }
  GVariant* results = g_variant_get_child_value(reply, 0);
  const std::uint32_t width = Number(results, "width"), height = Number(results, "height");
  const std::uint32_t stride = Number(results, "stride"), format = Number(results, "format");
  g_variant_unref(results);
  g_variant_unref(reply);
  g_object_unref(bus);

  std::vector<unsigned char> data;
  unsigned char chunk[65536];
  for (ssize_t n; (n = read(pipe[0], chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      close(pipe[0]);
      return Fail("reading the pipe failed");
    }
    data.insert(data.end(), chunk, chunk + n);
  }
  close(pipe[0]);
  if (width == 0 || height == 0 || width > 32768 || height > 32768 || stride < width * 4 ||
      data.size() < static_cast<std::size_t>(stride) * height) {
    return Fail("the screenshot is not whole: " + std::to_string(width) + "x" + std::to_string(height) + ", stride " +
                std::to_string(stride) + ", " + std::to_string(data.size()) + " bytes");
  }
  const bool words = format == kRgb32 || format == kArgb32 || format == kArgb32Premultiplied;
  const bool bytes = format == kRgbx8888 || format == kRgba8888 || format == kRgba8888Premultiplied;
  if (!words && !bytes) return Fail("unknown pixel format " + std::to_string(format));

  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  ppm.reserve(ppm.size() + static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    const unsigned char* row = data.data() + static_cast<std::size_t>(y) * stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = row + 4 * x;
      if (words) {  // 0xAARRGGBB words, little-endian: B, G, R, A in memory
        ppm += static_cast<char>(p[2]);
        ppm += static_cast<char>(p[1]);
        ppm += static_cast<char>(p[0]);
      } else {  // R, G, B, A bytes
        ppm += static_cast<char>(p[0]);
        ppm += static_cast<char>(p[1]);
        ppm += static_cast<char>(p[2]);
      }
    }
  }
  FILE* out = std::fopen(argv[2], "wb");
  if (!out) return Fail(std::string("cannot write ") + argv[2]);
  const bool written = std::fwrite(ppm.data(), 1, ppm.size(), out) == ppm.size();
  if (std::fclose(out) != 0 || !written) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
