// Recording stand-in for the Windows calls on the native build.
#include "winapi/winapi_standin.h"

#include <algorithm>
#include <map>

namespace toddle::winapi {
namespace standin {
namespace {

struct State {
  std::map<HWND32, Window> windows;
  // Handles start at 0x10010 and grow by 0x10 per window. A created window therefore never gets 0
  // or the 0x10000 that GetDesktopWindow returns.
  HWND32 nextHandle = 0x10010;
  int cursorCount = 0;
  std::vector<PostedMessage> posted;
  std::vector<ShellOpen> opens;
  std::vector<std::string> calls;
  std::function<void(HWND32)> destroyObserver;
};

State& S() {
  static State state;
  return state;
}

// Each call records itself here first, even when it then fails, so Calls() shows attempts as well
// as successes.
void Log(std::string call) { S().calls.push_back(std::move(call)); }

std::optional<std::string> Text(const char* s) {
  if (!s) return std::nullopt;
  return std::string(s);
}

}  // namespace

void Reset() {
  // The observer belongs to the platform that set it and outlives a reset.
  auto observer = std::move(S().destroyObserver);
  // The whole table starts over, nextHandle included, so handles made after a reset repeat those
  // made before it.
  S() = State{};
  S().destroyObserver = std::move(observer);
}

HWND32 CreateWindow(const std::string& title, RECT32 rect, std::int32_t style, HWND32 parent,
                    HWND32 owner) {
  State& s = S();
  const HWND32 h = s.nextHandle;
  s.nextHandle += 0x10;
  // The parent and owner are stored without checking that they name windows in the table.
  s.windows[h] = Window{h, title, rect, style, parent, owner};
  return h;
}

void DestroyWindow(HWND32 hwnd) {
  State& s = S();
  if (!s.windows.count(hwnd)) return;
  // Handles are gathered before any recursion because the recursive erases would invalidate this
  // loop's iterator.
  std::vector<HWND32> children;
  for (const auto& [h, w] : s.windows) {
    if (w.parent == hwnd || w.owner == hwnd) children.push_back(h);
  }
  // A child may be reached twice. For example, c2 with parent c1 and owner hwnd is destroyed
  // inside DestroyWindow(c1); its second visit then stops at the count check above.
  for (HWND32 c : children) DestroyWindow(c);
  if (s.destroyObserver) s.destroyObserver(hwnd);
  s.windows.erase(hwnd);
}

Window* Find(HWND32 hwnd) {
  auto it = S().windows.find(hwnd);
  // The pointer stays valid until that window is erased, because std::map nodes do not move.
  return it == S().windows.end() ? nullptr : &it->second;
}

void SetTitle(HWND32 hwnd, const std::string& title) {
  if (Window* w = Find(hwnd)) w->title = title;
}

void SetRect(HWND32 hwnd, RECT32 rect) {
  if (Window* w = Find(hwnd)) w->rect = rect;
}

void SetDestroyObserver(std::function<void(HWND32)> observer) {
  S().destroyObserver = std::move(observer);
}

int& CursorCount() { return S().cursorCount; }
std::vector<PostedMessage>& Posted() { return S().posted; }
const std::vector<ShellOpen>& ShellOpens() { return S().opens; }
const std::vector<std::string>& Calls() { return S().calls; }
void ClearCalls() { S().calls.clear(); }

}  // namespace standin

using standin::Find;
using standin::Log;
using standin::S;

HWND32 FindWindowA(const char* className, const char* windowName) {
  Log("FindWindowA(" + std::string(className ? className : "NULL") + "," +
      std::string(windowName ? windowName : "NULL") + ")");
  // The map is ordered by handle, so the oldest top-level window with the caption wins. An owned
  // window with parent 0 counts as top-level, and the class name only reaches the log.
  for (const auto& [h, w] : S().windows) {
    if (w.parent != 0) continue;  // only top-level windows
    if (windowName && w.title == windowName) return h;
  }
  return 0;
}

std::int32_t GetWindowRect(HWND32 hwnd, RECT32* rect) {
  Log("GetWindowRect(" + std::to_string(hwnd) + ")");
  const standin::Window* w = Find(hwnd);
  if (!w || !rect) return 0;  // like Windows: the rectangle is not written
  *rect = w->rect;
  return 1;
}

std::int32_t GetWindowLongA(HWND32 hwnd, std::int32_t index) {
  Log("GetWindowLongA(" + std::to_string(hwnd) + "," + std::to_string(index) + ")");
  const standin::Window* w = Find(hwnd);
  return (w && index == kGwlStyle) ? w->style : 0;
}

std::int32_t SetWindowLongA(HWND32 hwnd, std::int32_t index, std::int32_t value) {
  Log("SetWindowLongA(" + std::to_string(hwnd) + "," + std::to_string(index) + "," +
      std::to_string(value) + ")");
  standin::Window* w = Find(hwnd);
  if (!w || index != kGwlStyle) return 0;
  const std::int32_t old = w->style;
  w->style = value;
  // The previous style is returned, as Windows returns the previous value. An unknown window or
  // another index gives 0.
  return old;
}

HWND32 SetParent(HWND32 child, HWND32 newParent) {
  Log("SetParent(" + std::to_string(child) + "," + std::to_string(newParent) + ")");
  standin::Window* w = Find(child);
  // A newParent of 0 makes the window top-level. The old parent returned is 0 both on failure and
  // for a window that was top-level.
  if (!w || (newParent != 0 && !Find(newParent))) return 0;
  const HWND32 old = w->parent;
  w->parent = newParent;
  return old;
}

HWND32 GetWindow(HWND32 hwnd, std::int32_t cmd) {
  Log("GetWindow(" + std::to_string(hwnd) + "," + std::to_string(cmd) + ")");
  const standin::Window* w = Find(hwnd);
  return (w && cmd == kGwOwner) ? w->owner : 0;
}

std::int32_t PostMessageA(HWND32 hwnd, std::uint32_t msg, std::intptr_t wParam, std::intptr_t lParam) {
  Log("PostMessageA(" + std::to_string(hwnd) + "," + std::to_string(msg) + ")");
  // A post to an unknown window is logged but never reaches Posted().
  if (!Find(hwnd)) return 0;
  S().posted.push_back({hwnd, msg, wParam, lParam});
  return 1;
}

std::int32_t ShowCursor(std::int32_t show) {
  Log("ShowCursor(" + std::to_string(show) + ")");
  // The count changes first and the new value is returned. From 0, TRUE gives 1, FALSE gives 0,
  // and FALSE again gives -1.
  return show ? ++S().cursorCount : --S().cursorCount;
}

HWND32 GetDesktopWindow() {
  Log("GetDesktopWindow()");
  return 0x10000;  // a fixed, recognisable handle
}

std::intptr_t RegisterPowerSettingNotification(HWND32 recipient, const GUID32& setting, std::uint32_t flags) {
  Log("RegisterPowerSettingNotification(" + std::to_string(recipient) + "," + std::to_string(setting.data1) + "," +
      std::to_string(flags) + ")");
  // A fixed nonzero value is returned only for a known recipient. Unregistering succeeds for any
  // nonzero value.
  return Find(recipient) ? 0x5150 : 0;
}

std::int32_t UnregisterPowerSettingNotification(std::intptr_t notification) {
  Log("UnregisterPowerSettingNotification(" + std::to_string(notification) + ")");
  return notification != 0;
}

std::intptr_t ShellExecuteA(HWND32 hwnd, const char* operation, const char* file,
                            const char* parameters, const char* directory, std::int32_t showCmd) {
  Log("ShellExecuteA(" + std::to_string(hwnd) + ")");
  // Null arguments become nullopt through Text, so a null pointer and an empty string stay
  // distinguishable in ShellOpens().
  S().opens.push_back({hwnd, standin::Text(operation), standin::Text(file),
                       standin::Text(parameters), standin::Text(directory), showCmd});
  return 42;  // greater than 32: success, as Windows reports it
}

}  // namespace toddle::winapi
