#!/usr/bin/python3
"""Small X11 requests the command-line clients do not offer (ctypes on libX11
and libXext, so no extra Python modules are needed).

usage:
  xhelper.py shape WINDOW [bounding|clip|input]
      prints the window's Shape region as a JSON list of rectangles relative
      to the window; [] is an empty region (a click-through input region).
  xhelper.py close WINDOW
      asks the window manager to close WINDOW (_NET_CLOSE_WINDOW), the same
      request a close button or Alt+F4 makes.
  xhelper.py above WINDOW
      asks the window manager to keep WINDOW always on top (_NET_WM_STATE_ABOVE).
  xhelper.py grabbed KEYSYM MODMASK
      prints true when another client holds a passive grab of that key with
      exactly those modifiers on the root window (our own grab is refused
      with BadAccess), false otherwise.
  xhelper.py owner SELECTION
      prints the window that owns the selection SELECTION (0: none).
"""
import ctypes
import json
import sys

KINDS = {"bounding": 0, "clip": 1, "input": 2}


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


def shape(dpy, window, kind_name):
    xext = ctypes.CDLL("libXext.so.6")
    xext.XShapeQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    xext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    ev, er = ctypes.c_int(), ctypes.c_int()
    if not xext.XShapeQueryExtension(dpy, ctypes.byref(ev), ctypes.byref(er)):
        sys.exit("no SHAPE extension")
    count, ordering = ctypes.c_int(), ctypes.c_int()
    rects = xext.XShapeGetRectangles(dpy, window, KINDS[kind_name], ctypes.byref(count), ctypes.byref(ordering))
    out = [{"x": rects[i].x, "y": rects[i].y, "width": rects[i].width, "height": rects[i].height}
           for i in range(count.value)]
    if rects:
        x11.XFree(rects)
    print(json.dumps(out))


def send_to_root(dpy, window, message_type, data):
    root = x11.XDefaultRootWindow(dpy)
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(dpy, message_type, 0)
    event.xclient.format = 32
    for i, value in enumerate(data):
        event.xclient.data[i] = value
    mask = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
    x11.XSendEvent(dpy, root, 0, mask, ctypes.byref(event))
    x11.XSync(dpy, 0)
    print("{}")


def close(dpy, window):
    # timestamp 0, source 2: a direct user action
    send_to_root(dpy, window, b"_NET_CLOSE_WINDOW", [0, 2])


def above(dpy, window):
    # action 1 = add, source 2
    send_to_root(dpy, window, b"_NET_WM_STATE",
                 [1, x11.XInternAtom(dpy, b"_NET_WM_STATE_ABOVE", 0), 0, 2])


class XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(XErrorEvent))
BAD_ACCESS = 10
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
x11.XSetErrorHandler.restype = ctypes.c_void_p
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                         ctypes.c_int, ctypes.c_int]
x11.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]


def grabbed(dpy, keysym_name, modmask):
    errors = []

    def on_error(_dpy, event):
        errors.append(event.contents.error_code)
        return 0

    handler = ERROR_HANDLER(on_error)
    x11.XSetErrorHandler(handler)
    keycode = x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(keysym_name.encode()))
    if not keycode:
        sys.exit("no key for " + keysym_name)
    root = x11.XDefaultRootWindow(dpy)
    x11.XGrabKey(dpy, keycode, modmask, root, 0, 1, 1)  # GrabModeAsync
    x11.XSync(dpy, 0)
    if not errors:
        x11.XUngrabKey(dpy, keycode, modmask, root)
        x11.XSync(dpy, 0)
    print(json.dumps(BAD_ACCESS in errors))


x11.XGetSelectionOwner.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


def owner(dpy, selection):
    print(x11.XGetSelectionOwner(dpy, x11.XInternAtom(dpy, selection.encode(), 0)))


def main():
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("cannot open display")
    if sys.argv[1] == "grabbed":
        grabbed(dpy, sys.argv[2], int(sys.argv[3], 0))
        x11.XCloseDisplay(dpy)
        return
    if sys.argv[1] == "owner":
        owner(dpy, sys.argv[2])
        x11.XCloseDisplay(dpy)
        return
    command, window = sys.argv[1], int(sys.argv[2], 0)
    if command == "shape":
        shape(dpy, window, sys.argv[3] if len(sys.argv) > 3 else "input")
    elif command == "close":
        close(dpy, window)
    elif command == "above":
        above(dpy, window)
    else:
        sys.exit("unknown command " + command)
    x11.XCloseDisplay(dpy)


if __name__ == "__main__":
    main()
