#include "caps_lock.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#if VX_HAVE_X11 && QT_CONFIG(xcb)
#define VX_CAPS_FROM_X11 1
// Xlib last: its macros (None, Bool, KeyPress ...) would clash with Qt's names.
#include <X11/XKBlib.h>
#endif

namespace vx {

#if VX_CAPS_FROM_X11
namespace {

Display* X11Display() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->display() : nullptr;
}

std::optional<bool> IndicatorState(Display* display) {
    // The atom lives as long as the display; look it up once.
    static const Atom capsLock = XInternAtom(display, "Caps Lock", False);
    Bool on = False;
    if (capsLock != None && XkbGetNamedIndicator(display, capsLock, nullptr, &on, nullptr, nullptr)) return on != False;
    // No indicator of that name: the locked Lock modifier means the same.
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) return (state.locked_mods & LockMask) != 0;
    return std::nullopt;
}

}  // namespace

std::optional<bool> CapsLockOn() {
    Display* display = X11Display();
    if (!display) return std::nullopt;
    return IndicatorState(display);
}

#else

std::optional<bool> CapsLockOn() { return std::nullopt; }

#endif

}  // namespace vx
