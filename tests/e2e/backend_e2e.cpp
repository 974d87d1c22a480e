// The Win32 backend's own edges, in this process, with toddle.scr's resources: a form whose
// window the system refuses to make, colour requests from controls the form does not own, and
// forms that go while their windows still have messages to come.
#include <windows.h>

#include <string>

#include "e2e.h"
#include "in_process.h"
#include "settings/ddr.h"
#include "startup/module1.h"

namespace {

// Makes each form window of this thread fail its WM_CREATE: a CBT hook, which runs before
// WM_NCCREATE, subclasses the new window. The system then destroys the window part-way
// through its creation, after the form's window procedure has seen WM_NCCREATE.
class RefuseFormWindows {
 public:
  RefuseFormWindows() : hook_(SetWindowsHookExW(WH_CBT, &Cbt, nullptr, GetCurrentThreadId())) {}
  ~RefuseFormWindows() {
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  bool Installed() const { return hook_ != nullptr; }
  static int& Refused() {
    static int refused = 0;
    return refused;
  }

 private:
  static WNDPROC& FormProc() {
    static WNDPROC proc = nullptr;
    return proc;
  }
  static LRESULT CALLBACK FailCreate(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
      ++Refused();
      return -1;
    }
    return CallWindowProcW(FormProc(), hwnd, msg, wParam, lParam);
  }
  static LRESULT CALLBACK Cbt(int code, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_CREATEWND && e2e::ClassOf(hwnd) == L"ToddleForm") {
      FormProc() = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FailCreate)));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  HHOOK hook_;
};

int FormWindowsOfThisProcess() {
  int n = 0;
  for (HWND w : e2e::TopLevelWindows(GetCurrentProcessId())) n += e2e::ClassOf(w) == L"ToddleForm";
  return n;
}

}  // namespace

// The form does not load, nothing is left behind, and a later load works.
E2E_CASE(RefusedWindowLeavesTheFormUnloaded) {
  e2e::InProcessHost host;
  REQUIRE_MSG(host.resources.Module(), "cannot load toddle.scr as a data file");
  toddle::Ddr ddr;
  {
    RefuseFormWindows refuse;
    REQUIRE_MSG(refuse.Installed(), "no CBT hook");
    RefuseFormWindows::Refused() = 0;
    ddr.Show();
    e2e::Pump();
    REQUIRE_MSG(RefuseFormWindows::Refused() == 1, e2e::Format("%d creations refused", RefuseFormWindows::Refused()));
    CHECK_MSG(!ddr.IsLoaded(), "the form counts as loaded without a window");
    CHECK_MSG(!ddr.IsShown(), "the form counts as shown without a window");
    CHECK(ddr.hWnd() == 0);
    CHECK(toddle::host::Form::LoadedForms().empty());
    CHECK_MSG(FormWindowsOfThisProcess() == 0, "a form window is left");
  }
  ddr.Show();
  CHECK_MSG(ddr.IsShown() && IsWindow(reinterpret_cast<HWND>(static_cast<std::intptr_t>(ddr.hWnd()))),
            "the form does not load once the system makes windows again");
  ddr.Unload();
  CHECK(FormWindowsOfThisProcess() == 0);
}

// A colour request from a control that is not the form's gets the system's answer to that
// very request: an edit box's colours are not a static control's.
E2E_CASE(ForeignControlsGetTheSystemColoursOfTheirKind) {
  e2e::InProcessHost host;
  REQUIRE_MSG(host.resources.Module(), "cannot load toddle.scr as a data file");
  toddle::Ddr ddr;
  ddr.Show();
  const HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(ddr.hWnd()));
  REQUIRE(IsWindow(window));
  // A control of someone else's (an id outside the form's own) inside the form's window.
  const HWND foreign = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 10, 10, window,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(50)), GetModuleHandleW(nullptr), nullptr);
  REQUIRE(foreign);
  const e2e::WindowDc dc(foreign);
  auto send = [&](UINT msg) {
    return SendMessageW(window, msg, reinterpret_cast<WPARAM>(dc.Get()), reinterpret_cast<LPARAM>(foreign));
  };
  auto system = [&](UINT msg) {
    return DefWindowProcW(window, msg, reinterpret_cast<WPARAM>(dc.Get()), reinterpret_cast<LPARAM>(foreign));
  };
  // The check can tell the kinds apart only while the system answers them differently.
  REQUIRE_MSG(system(WM_CTLCOLOREDIT) != system(WM_CTLCOLORSTATIC), "the system colours edit and static alike");
  for (const UINT msg : {UINT{WM_CTLCOLOREDIT}, UINT{WM_CTLCOLORSTATIC}, UINT{WM_CTLCOLORBTN}}) {
    CHECK_MSG(send(msg) == system(msg), e2e::Format("message 0x%04X got another kind's colours", msg));
  }
  DestroyWindow(foreign);
  ddr.Unload();
}

// A program destroyed with a window still loaded unloads it first; the window's later
// messages find no form that has gone.
E2E_CASE(ProgramDestroyedWithAWindowLoaded) {
  e2e::InProcessHost host;
  REQUIRE_MSG(host.resources.Module(), "cannot load toddle.scr as a data file");
  {
    toddle::Program program;
    program.ddr().Show();
    REQUIRE(program.ddr().IsShown());
    // Messages on their way to the window when the program goes.
    const HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(program.ddr().hWnd()));
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    InvalidateRect(window, nullptr, FALSE);
  }
  e2e::Pump();
  CHECK(toddle::host::Form::LoadedForms().empty());
  CHECK_MSG(FormWindowsOfThisProcess() == 0, "a window outlived its program");
}

E2E_MAIN()
