// What the program asks of the host that started it, beyond the window model: the request it
// was started with, whether another instance is showing, the pane a preview goes into, and
// opening an address. A host that has none of these (the Linux daemons, the tests' plain
// backend) keeps the neutral answers below; the Windows screen-saver host answers through the
// Windows calls (winapi/winapi_host.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/geometry.h"

namespace toddle::model {

class Form;
class NativeWindow;

class HostServices {
 public:
  HostServices() = default;
  virtual ~HostServices() = default;
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  // The program's arguments as one text, without its own path ("/s", "/p 1234"): the request.
  // Empty when the host named none.
  virtual std::u16string CommandLine() { return {}; }
  // Whether a top-level window of another running instance carries `mark` as its title.
  virtual bool InstanceShowing(const std::string& /*mark*/) { return false; }
  // The size, in the model's pixels, of the host's pane that the request names; none when the
  // number names no pane.
  virtual std::optional<SizePx> PaneSize(std::int32_t /*pane*/) { return std::nullopt; }
  // Makes `window`, the native window of `form`, a child of that pane, its position counting
  // from the pane's corner. True when the pane still exists afterwards. The window system may
  // unload the form meanwhile (the pane went at that moment): then `window` is gone and the
  // answer is false.
  virtual bool EmbedInPane(const Form& /*form*/, NativeWindow& /*window*/, std::int32_t /*pane*/) { return false; }
  // Opens an address with the system's handler for it; nothing is reported back.
  virtual void OpenAddress(const std::string& /*address*/) {}
};

// A host that names a request and offers nothing else: the Linux daemons, which always ask
// for the full-screen saver, or a test that scripts the command line.
class RequestOnlyHost final : public HostServices {
 public:
  explicit RequestOnlyHost(std::u16string commandLine = {}) : commandLine_(std::move(commandLine)) {}
  void SetCommandLine(std::u16string commandLine) { commandLine_ = std::move(commandLine); }
  std::u16string CommandLine() override { return commandLine_; }

 private:
  std::u16string commandLine_;
};

}  // namespace toddle::model
