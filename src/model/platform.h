// What a backend gives the portable element model: process services (the screen, pictures,
// random numbers, the pointer), the host's services (model/host_services.h), and a native window
// for each loaded form. Win32 implements it directly; every other backend through the software
// window kit (backends/software/). It also holds the one rule for when the process ends, which
// every backend shares.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/geometry.h"
#include "model/host_services.h"
#include "model/native_window.h"
#include "model/picture.h"
#include "model/random.h"

namespace toddle::model {

class Form;

class Platform {
 public:
  Platform() = default;
  virtual ~Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // The screen as the model sees it; backends keep it current across display changes.
  virtual ScreenMetrics Screen() = 0;
  // Decodes a built-in picture by file name; nullptr when there is none.
  virtual PicturePtr LoadPicture(const std::string& file) = 0;
  virtual RandomSource& Random() = 0;
  // Raises (show) or lowers the pointer's display count by one and returns the new count;
  // the pointer shows while the count is 0 or more.
  virtual std::int32_t ChangePointerCount(bool show) = 0;

  // Makes the native window of a form being loaded, hidden, with its timers running. Null
  // when the window system refuses: the form does not load then.
  virtual std::unique_ptr<NativeWindow> CreateNativeWindow(Form& form) = 0;

  // The event loop: returns when the process ends, with the exit code.
  virtual int Run() = 0;

  // The host that started the program. Neutral answers until a backend or the program's
  // entry point names one; the host must outlive its use here.
  HostServices& Host() { return *host_; }
  void UseHost(HostServices& host) { host_ = &host; }

  // When the process ends. It ends once start-up has returned and no form is loaded, or
  // at once when the application is closed (which unloads every form first).
  void StartupReturned();
  void ApplicationClosed();
  bool ProcessEnded() const { return ended_; }

 protected:
  // The process has ended: the backend leaves its event loop.
  virtual void OnProcessEnded() {}

 private:
  friend class Form;
  void LastFormUnloaded();
  void End();

  HostServices* host_ = &NeutralHost();
  bool startupReturned_ = false;
  bool ended_ = false;

  static HostServices& NeutralHost();
};

// The platform in use; the backend installs itself at start. Setting one returns the one
// it replaces, so that a platform made inside another's lifetime can put it back.
Platform& CurrentPlatform();
Platform* SetCurrentPlatform(Platform* platform);

}  // namespace toddle::model
