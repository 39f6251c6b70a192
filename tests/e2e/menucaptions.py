#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Prints the top-level menu captions of a window, one a line, as the desktop's
accessibility service (AT-SPI) reports them.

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


def menu_captions(bus, title):
    desktop = bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root')
    for app in children(bus, desktop):
        for frame in children(bus, app):
            if name(frame) != title:
                continue
            for part in children(bus, frame):
                if role(part) == 'menu bar':
                    return [name(item) for item in children(bus, part)]
    return None


def main():
    title, seconds = sys.argv[1], float(sys.argv[2])
    deadline = time.monotonic() + seconds
    bus = accessibility_bus()
    while True:
        try:
            captions = menu_captions(bus, title)
        except dbus.DBusException:
            captions = None  # an application went away while being looked at
        if captions:
            print('\n'.join(captions))
            return 0
        if time.monotonic() > deadline:
            print(f'no menu bar of a window "{title}" within {seconds} s', file=sys.stderr)
            return 1
        time.sleep(0.1)


if __name__ == '__main__':
    sys.exit(main())
