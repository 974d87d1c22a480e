// The host's services as the Windows screen-saver host gives them, through the Windows calls of
// winapi.h: the instance test is FindWindowA, the pane's size GetWindowRect, embedding the
// style change and SetParent, an address the shell's "open". The Win32 backend uses it with
// the real calls; the unit tests with the recording stand-in, so they see the calls Windows
// sees, in the same order.
#pragma once

#include "model/host_services.h"

namespace toddle::winapi {

class WinapiHost : public model::HostServices {
 public:
  bool InstanceShowing(const std::string& mark) override;
  std::optional<model::SizePx> PaneSize(std::int32_t pane) override;
  bool EmbedInPane(const model::Form& form, model::NativeWindow& window, std::int32_t pane) override;
  void OpenAddress(const std::string& address) override;
};

}  // namespace toddle::winapi
