"""The X server's own screen saver, as XScreenSaverQueryInfo reports it
(libXss through ctypes): whether it is on, and how long there has been no
input."""

import ctypes
import ctypes.util
import os

_STATES = {0: "off", 1: "on", 3: "disabled"}


class _Info(ctypes.Structure):
    _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong),
                ("eventMask", ctypes.c_ulong)]


class ScreenSaver:
    """One connection to $DISPLAY, kept open: Xorg resets its screen-saver
    settings when its last client goes."""

    def __init__(self):
        self._x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self._xss = ctypes.CDLL(ctypes.util.find_library("Xss") or "libXss.so.1")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xss.XScreenSaverAllocInfo.restype = ctypes.POINTER(_Info)
        self._xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                    ctypes.POINTER(_Info)]
        self._display = self._x.XOpenDisplay(os.environ["DISPLAY"].encode())
        if not self._display:
            raise RuntimeError("cannot open display " + os.environ["DISPLAY"])
        self._info = self._xss.XScreenSaverAllocInfo()

    def query(self):
        """(state, idle milliseconds): state is "off", "on" or "disabled"."""
        root = self._x.XDefaultRootWindow(self._display)
        if not self._xss.XScreenSaverQueryInfo(self._display, root, self._info):
            raise RuntimeError("the X server has no MIT-SCREEN-SAVER extension")
        info = self._info.contents
        return _STATES.get(info.state, str(info.state)), info.idle

    def close(self):
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None
