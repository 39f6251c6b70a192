#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Prints the top-level menu captions of a window, one a line, as the desktop's
accessibility service (AT-SPI) reports them; a caption the bar does not show
whole (cut, or moved behind the bar's overflow button) is marked so.

Usage: menucaptions.py <window title> <seconds to wait>

The program registers with the service shortly after its window appears, so
this keeps looking until the window's menu bar is there or the time is up.
"""
import sys
import time

import dbus

ACCESSIBLE = 'org.a11y.atspi.Accessible'


def accessibility_bus():
    session = dbus.SessionBus()
    launcher = session.get_object('org.a11y.Bus', '/org/a11y/bus')
    return dbus.bus.BusConnection(launcher.GetAddress(dbus_interface='org.a11y.Bus'))


def node(bus, ref):
    return bus.get_object(str(ref[0]), str(ref[1]))


def name(obj):
    return str(obj.Get(ACCESSIBLE, 'Name', dbus_interface='org.freedesktop.DBus.Properties'))


def children(bus, obj):
    return [node(bus, ref) for ref in obj.GetChildren(dbus_interface=ACCESSIBLE)]


def role(obj):
    return str(obj.GetRoleName(dbus_interface=ACCESSIBLE))


def extents(obj):
    """Left, top, right and bottom on the screen."""
    x, y, w, h = obj.GetExtents(dbus.UInt32(0), dbus_interface='org.a11y.atspi.Component')
    return x, y, x + w, y + h


def inside(item, bar):
    return item[2] > item[0] and item[3] > item[1] and item[0] >= bar[0] and item[1] >= bar[1] \
        and item[2] <= bar[2] and item[3] <= bar[3]


def keep_looking(seconds, look):
    """What look() finds, asked again until it finds something or the time
    is up (then None). An application that goes away while it is looked at
    is not there to find."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = look()
        except dbus.DBusException:
            found = None
        if found or time.monotonic() > deadline:
            return found
        time.sleep(0.1)


def menu_captions(bus, title):
    desktop = bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root')
    for app in children(bus, desktop):
        for frame in children(bus, app):
            if name(frame) != title:
                continue
            for part in children(bus, frame):
                if role(part) == 'menu bar':
                    bar = extents(part)
                    return [name(item) + ('' if inside(extents(item), bar) else ' (not shown whole)')
                            for item in children(bus, part)]
    return None


def main():
    title, seconds = sys.argv[1], float(sys.argv[2])
    bus = accessibility_bus()
    captions = keep_looking(seconds, lambda: menu_captions(bus, title))
    if not captions:
        print(f'no menu bar of a window "{title}" within {seconds} s', file=sys.stderr)
        return 1
    print('\n'.join(captions))
    return 0


if __name__ == '__main__':
    sys.exit(main())
