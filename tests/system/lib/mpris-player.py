# A small MPRIS media player for the system tests: it owns
# org.mpris.MediaPlayer2.<name> on the session bus, answers PlaybackStatus,
# takes Play and Pause, and writes its status to <file> whenever it changes
# (the test reads the file; no audio plays). A status written to its
# standard input is taken as if the user pressed the player's button.
#
#   python3 mpris-player.py NAME INITIAL_STATUS STATUS_FILE
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PLAYER = "org.mpris.MediaPlayer2.Player"
ROOT = "org.mpris.MediaPlayer2"
PROPS = "org.freedesktop.DBus.Properties"


class Player(dbus.service.Object):
    def __init__(self, bus, status, path):
        super().__init__(bus, "/org/mpris/MediaPlayer2")
        self.status = status
        self.path = path
        self.write()

    def write(self):
        with open(self.path, "a") as f:
            f.write(self.status + "\n")

    def set(self, status):
        self.status = status
        self.write()
        self.PropertiesChanged(PLAYER, {"PlaybackStatus": status}, [])

    @dbus.service.method(PLAYER)
    def Play(self):
        self.set("Playing")

    @dbus.service.method(PLAYER)
    def Pause(self):
        self.set("Paused")

    @dbus.service.method(PLAYER)
    def PlayPause(self):
        self.set("Paused" if self.status == "Playing" else "Playing")

    @dbus.service.method(PLAYER)
    def Stop(self):
        self.set("Stopped")

    def props(self, interface):
        if interface == PLAYER:
            return {"PlaybackStatus": self.status, "CanPause": True, "CanPlay": True}
        if interface == ROOT:
            return {"Identity": "Test player"}
        return {}

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.props(interface)[prop]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props(interface)

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


def main():
    name, status, path = sys.argv[1:4]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    player = Player(bus, status, path)
    _owned = dbus.service.BusName(ROOT + "." + name, bus)  # noqa: F841 (held while running)
    loop = GLib.MainLoop()

    def command(source, _condition):
        line = source.readline()
        if not line:
            return False  # no test at the other end: keep playing
        player.set(line.strip())
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    loop.run()


main()
