// The seat: a pointer and a keyboard while the compositor offers them, their events decoded
// into the software platform's input (a key with its keymap's name, pointer positions in twips,
// clicks), and the pointer hidden over the saver's surfaces.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstring>

#include "backends/software/keysyms.h"
#include "backends/wayland/outputs.h"
#include "backends/wayland/wayland_platform.h"

namespace toddle::wayland {

// The seat's, the pointer's and the keyboard's listeners.
struct SeatListeners {
  // Called on every capabilities announcement; SeatCapabilities makes or drops the pointer and
  // keyboard to match.
  static void Capabilities(void* data, wl_seat*, std::uint32_t caps) {
    static_cast<WaylandPlatform*>(data)->SeatCapabilities(caps);
  }
  static void SeatName(void*, wl_seat*, const char*) {}
  static constexpr wl_seat_listener kSeat = {&Capabilities, &SeatName};

  // The enter's serial is kept because wl_pointer_set_cursor must name the serial of the latest
  // enter to take effect.
  static void Enter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t, wl_fixed_t) {
    static_cast<WaylandPlatform*>(data)->PointerEntered(surface, serial);
  }
  static void Leave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
    auto* p = static_cast<WaylandPlatform*>(data);
    // Until the next enter no cover is under the pointer, so PointerMotion ignores motion and
    // Button records presses but fires no click.
    p->pointerInside_ = false;
    p->pointerCover_ = nullptr;
  }
  static void Motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    static_cast<WaylandPlatform*>(data)->PointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y));
  }
  static void PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                            std::uint32_t state) {
    static_cast<WaylandPlatform*>(data)->Button(button, state);
  }
  static void Axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
  static void Frame(void*, wl_pointer*) {}
  static void AxisSource(void*, wl_pointer*, std::uint32_t) {}
  static void AxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
  static void AxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
  static constexpr wl_pointer_listener kPointer = {&Enter,      &Leave,    &Motion,       &PointerButton, &Axis,
                                                   &Frame,      &AxisSource, &AxisStop, &AxisDiscrete, nullptr};

  static void Keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    static_cast<WaylandPlatform*>(data)->Keymap(format, fd, size);
  }
  // Keyboard focus is not tracked: Key acts on every press the compositor sends, whatever surface
  // has the focus.
  static void KeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
  static void KeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
  static void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
    static_cast<WaylandPlatform*>(data)->Key(key, state);
  }
  static void Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                        std::uint32_t locked, std::uint32_t group) {
    static_cast<WaylandPlatform*>(data)->Modifiers(depressed, latched, locked, group);
  }
  static void RepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
  static constexpr wl_keyboard_listener kKeyboard = {&Keymap, &KeyboardEnter, &KeyboardLeave, &Key, &Modifiers,
                                                     &RepeatInfo};
};

// The platform is the data of every seat, pointer and keyboard listener; the pointer and keyboard
// themselves are made later, in SeatCapabilities, when the compositor says the seat has them.
void WaylandPlatform::ListenToSeat() { wl_seat_add_listener(seat_, &SeatListeners::kSeat, this); }

// Each device is made only when its capability is offered and none exists yet, and destroyed when
// the capability goes, so a repeated announcement with the same bits changes nothing; losing the
// pointer also clears the cover under it, so no later motion or click refers to it.
void WaylandPlatform::SeatCapabilities(std::uint32_t caps) {
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer_) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &SeatListeners::kPointer, this);
  } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && pointer_) {
    wl_pointer_destroy(pointer_);
    pointer_ = nullptr;
    pointerInside_ = false;
    pointerCover_ = nullptr;
  }
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard_) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &SeatListeners::kKeyboard, this);
  } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard_) {
    wl_keyboard_destroy(keyboard_);
    keyboard_ = nullptr;
  }
}

void WaylandPlatform::PointerEntered(wl_surface* surface, std::uint32_t serial) {
  // CoverOf gives null for any surface that is not a cover's, and then the pointer counts as
  // outside: motions are dropped and releases fire no click.
  pointerCover_ = CoverOf(surface);
  pointerInside_ = pointerCover_ != nullptr;
  pointerSerial_ = serial;
  // A null cursor surface hides the pointer; set here so a pointer that entered after
  // ShowPointer(false) is hidden at once.
  if (pointerInside_ && pointerHidden_ && pointer_) wl_pointer_set_cursor(pointer_, serial, nullptr, 0, 0);
}

// Hidden while the count is below 0. Shown again, the compositor's own pointer comes back at
// the next entry (no cursor of the program's own is set).
void WaylandPlatform::ShowPointer(bool show) {
  pointerHidden_ = !show;
  // Hiding needs the serial of the current enter, so it is sent only while the pointer is inside;
  // otherwise PointerEntered hides it at the next enter.
  if (!show && pointer_ && pointerInside_) wl_pointer_set_cursor(pointer_, pointerSerial_, nullptr, 0, 0);
}

void WaylandPlatform::PointerMotion(double x, double y) {
  if (!pointerCover_) return;
  // Positions in the window's display pixels, then twips; on another output's cover, from
  // that output's corner.
  const double scale = pointerCover_->Scale().n120 / 120.0;
  model::MouseEvent m;
  m.button = buttons_;
  m.shift = Shift();
  m.x = static_cast<float>(x * scale * TwipsPerPixelX());
  m.y = static_cast<float>(y * scale * TwipsPerPixelY());
  PointerMoved(m);
}

void WaylandPlatform::Button(std::uint32_t button, std::uint32_t state) {
  // Left, right and middle map to bits 1, 2 and 4 of buttons_, the mask each motion event carries;
  // left and middle held give 5.
  std::int16_t bit = 0;
  if (button == BTN_LEFT) bit = 1;
  if (button == BTN_RIGHT) bit = 2;
  if (button == BTN_MIDDLE) bit = 4;
  if (!bit) return;  // other buttons are no click
  if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
    // A press only records the button; nothing is clicked until it is released.
    buttons_ = static_cast<std::int16_t>(buttons_ | bit);
    return;
  }
  // A release always clears its bit, and fires a click when the pointer is over a cover, wherever
  // the press began.
  buttons_ = static_cast<std::int16_t>(buttons_ & ~bit);
  // A click: released over one of the saver's surfaces.
  if (pointerCover_) Click();
}

void WaylandPlatform::Keymap(std::uint32_t format, int fd, std::uint32_t size) {
  // The fd belongs to this side once received, so it is closed on every path, including a format
  // or size that is rejected.
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || !xkb_ || size == 0) {
    close(fd);
    return;
  }
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid after the fd is closed; strnlen then bounds the text by the mapped
  // size, stopping at a terminating NUL if there is one.
  close(fd);
  if (text == MAP_FAILED) return;
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(xkb_, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
                                                  XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (!keymap) return;
  xkb_state* state = xkb_state_new(keymap);
  if (!state) {
    xkb_keymap_unref(keymap);
    return;
  }
  // The old state and keymap are replaced only after the new ones were built, so a keymap that
  // fails to compile or to get a state leaves the previous one in use.
  if (keys_) xkb_state_unref(keys_);
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  keys_ = state;
}

void WaylandPlatform::Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                                std::uint32_t group) {
  // The compositor's serialized state goes straight to xkb; depressed and latched layouts are 0
  // and the group is passed as the locked layout.
  if (keys_) xkb_state_update_mask(keys_, depressed, latched, locked, 0, 0, group);
}

// Bits 1, 2 and 4 for Shift, Ctrl and Alt among the effective modifiers: Shift with Alt gives 5;
// with no keymap yet, always 0.
std::int16_t WaylandPlatform::Shift() const {
  if (!keys_) return 0;
  auto active = [&](const char* name) {
    return xkb_state_mod_name_is_active(keys_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  return static_cast<std::int16_t>((active(XKB_MOD_NAME_SHIFT) ? 1 : 0) | (active(XKB_MOD_NAME_CTRL) ? 2 : 0) |
                                   (active(XKB_MOD_NAME_ALT) ? 4 : 0));
}

void WaylandPlatform::Key(std::uint32_t key, std::uint32_t state) {
  // Releases are ignored, and repeats are not made (RepeatInfo is ignored): each physical press is
  // one KeyDown.
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  // Evdev codes are 8 below the keymap's; without a keymap the key still counts, unnamed.
  const std::uint32_t sym = keys_ ? xkb_state_key_get_one_sym(keys_, key + 8) : 0;
  KeyDown({software::KeyCodeOfKeysym(sym), Shift()});
}

}  // namespace toddle::wayland
