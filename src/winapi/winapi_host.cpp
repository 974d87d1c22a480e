// The host's services through the Windows calls.
#include "winapi/winapi_host.h"

#include "model/form.h"
#include "model/native_window.h"
#include "winapi/winapi_requests.h"

namespace toddle::winapi {

bool WinapiHost::InstanceShowing(const std::string& mark) { return winapi::TopLevelWindowExists(mark); }

std::optional<model::SizePx> WinapiHost::PaneSize(std::int32_t pane) { return winapi::WindowSize(pane); }

bool WinapiHost::EmbedInPane(const model::Form& form, model::NativeWindow& window, std::int32_t pane) {
  winapi::MakeChildOf(static_cast<winapi::HWND32>(window.Id()), pane);
  // The window may have gone while SetParent ran (the pane went at that moment).
  if (!form.IsLoaded()) return false;
  return winapi::WindowSize(pane).has_value();
}

void WinapiHost::OpenAddress(const std::string& address) { winapi::OpenWithShell(address); }

}  // namespace toddle::winapi
