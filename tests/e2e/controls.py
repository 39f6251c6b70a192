#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Finds a control of a window by its accessible name, as the desktop's
accessibility service (AT-SPI) reports it, so that a test reaches it wherever
the form puts it. Only controls on the screen count: of the panels that lie
in one place, the hidden ones are left out; so do closed menus.

Usage: controls.py <window title> <seconds to wait> <command> [arguments]

    place <name> [role]   prints the control's left, top, width and height
                          on the screen
    menu                  prints the names of the items of the open menu,
                          one a line, and nothing when no menu is open

A name that more than one control on the screen has is an error: give the
role (as the service names it: "push button", "text", "menu item", ...) too.
The program registers with the service shortly after its window appears, so
place keeps looking until the control is there or the time is up.
"""
import sys

from menucaptions import ACCESSIBLE, accessibility_bus, children, extents, keep_looking, name, role

SHOWING = 25  # AtspiStateType


def showing(obj):
    low, high = obj.GetState(dbus_interface=ACCESSIBLE)
    states = int(low) | int(high) << 32
    return bool(states & 1 << SHOWING)


def application(bus, title):
    """The application whose window has this title, and its windows."""
    desktop = bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root')
    for app in children(bus, desktop):
        windows = children(bus, app)
        if any(name(window) == title for window in windows):
            return windows
    return None


def on_screen(bus, windows):
    """Every object on the screen in these windows, depth first."""
    pending = [window for window in windows if showing(window)]
    while pending:
        obj = pending.pop()
        yield obj
        pending.extend(child for child in children(bus, obj) if showing(child))


def place(bus, title, wanted, wanted_role):
    windows = application(bus, title)
    if windows is None:
        return None
    found = [obj for obj in on_screen(bus, windows)
             if name(obj) == wanted and (wanted_role is None or role(obj) == wanted_role)]
    if len(found) > 1:
        raise LookupError(f'{len(found)} controls named "{wanted}" are on the screen: '
                          + ', '.join(role(obj) for obj in found))
    if not found:
        return None
    left, top, right, bottom = extents(found[0])
    return left, top, right - left, bottom - top


def open_menu(bus, title):
    windows = application(bus, title) or []
    for obj in on_screen(bus, windows):
        if role(obj) == 'popup menu':
            return [name(item) for item in children(bus, obj) if showing(item)]
    return []


def main():
    title, seconds, command = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    bus = accessibility_bus()
    if command == 'menu':
        print('\n'.join(open_menu(bus, title)))
        return 0
    if command != 'place':
        print(f'no command "{command}"', file=sys.stderr)
        return 2
    wanted = sys.argv[4]
    wanted_role = sys.argv[5] if len(sys.argv) > 5 else None
    try:
        found = keep_looking(seconds, lambda: place(bus, title, wanted, wanted_role))
    except LookupError as error:
        print(error, file=sys.stderr)
        return 1
    if not found:
        print(f'no control "{wanted}" on the screen in a window "{title}" within {seconds} s',
              file=sys.stderr)
        return 1
    print(*found)
    return 0


if __name__ == '__main__':
    sys.exit(main())
