#!/usr/bin/python3
"""Prints the X Shape region of a window as a JSON list of rectangles.

usage: shape_region.py WINDOW_ID [bounding|clip|input]

Rectangles are relative to the window's origin. Uses ctypes on libX11/libXext
so the test machine needs no extra Python modules. An empty list means an
empty region (e.g. a click-through window's input region).
"""
import ctypes
import json
import sys

KINDS = {"bounding": 0, "clip": 1, "input": 2}


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


def main():
    window = int(sys.argv[1], 0)
    kind = KINDS[sys.argv[2] if len(sys.argv) > 2 else "input"]
    x11 = ctypes.CDLL("libX11.so.6")
    xext = ctypes.CDLL("libXext.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xext.XShapeQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    xext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("cannot open display")
    ev, er = ctypes.c_int(), ctypes.c_int()
    if not xext.XShapeQueryExtension(dpy, ctypes.byref(ev), ctypes.byref(er)):
        sys.exit("no SHAPE extension")
    count, ordering = ctypes.c_int(), ctypes.c_int()
    rects = xext.XShapeGetRectangles(dpy, window, kind, ctypes.byref(count), ctypes.byref(ordering))
    out = [{"x": rects[i].x, "y": rects[i].y, "width": rects[i].width, "height": rects[i].height}
           for i in range(count.value)]
    if rects:
        x11.XFree(rects)
    x11.XCloseDisplay(dpy)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
