// The native stand-in for the Windows calls: a table of windows with titles, rectangles,
// styles, parents and owners; a cursor display count; posted messages; shell opens; and a log
// of every call in order. Unit tests and the headless model read and arrange it here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "winapi/winapi.h"

namespace toddle::winapi::standin {

struct Window {
  HWND32 handle = 0;
  std::string title;
  RECT32 rect;  // screen pixels
  std::int32_t style = 0;
  HWND32 parent = 0;
  HWND32 owner = 0;
};

struct PostedMessage {
  HWND32 hwnd = 0;
  std::uint32_t msg = 0;
  std::intptr_t wParam = 0, lParam = 0;
};

struct ShellOpen {
  HWND32 hwnd = 0;
  std::optional<std::string> operation, file, parameters, directory;
  std::int32_t showCmd = 0;
};

// Forgets every window, message, call and open; the cursor count goes back to 0.
void Reset();

// Window table.
HWND32 CreateWindow(const std::string& title, RECT32 rect, std::int32_t style, HWND32 parent = 0,
                    HWND32 owner = 0);
// Destroys a window and its children (children first), telling the observer about each.
void DestroyWindow(HWND32 hwnd);
Window* Find(HWND32 hwnd);
void SetTitle(HWND32 hwnd, const std::string& title);
void SetRect(HWND32 hwnd, RECT32 rect);
// Called for each window destroyed by DestroyWindow, before it leaves the table.
void SetDestroyObserver(std::function<void(HWND32)> observer);

// Cursor display count as ShowCursor keeps it.
int& CursorCount();

std::vector<PostedMessage>& Posted();
const std::vector<ShellOpen>& ShellOpens();
// Every call made through winapi.h, in order, e.g. "GetWindowRect(4242)".
const std::vector<std::string>& Calls();
void ClearCalls();

}  // namespace toddle::winapi::standin
