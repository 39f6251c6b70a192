#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Sets the whole text of a window's text box through the desktop's
accessibility service (AT-SPI), as a screen reader or a voice-control tool
does: EditableText.SetTextContents on the box of that accessible name.

Usage: settext.py <window title> <box's accessible name> <text> <seconds to wait>

The program registers with the service shortly after its window appears, so
this keeps looking until the box is there or the time is up.
"""
import sys
import time

import dbus

from menucaptions import accessibility_bus, children, name, role


def find_box(bus, title, box_name):
    desktop = bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root')
    for app in children(bus, desktop):
        for frame in children(bus, app):
            if name(frame) != title:
                continue
            pending = children(bus, frame)
            while pending:
                part = pending.pop()
                if role(part) == 'text' and name(part) == box_name:
                    return part
                pending.extend(children(bus, part))
    return None


def main():
    title, box_name, text, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    deadline = time.monotonic() + seconds
    bus = accessibility_bus()
    while True:
        try:
            box = find_box(bus, title, box_name)
        except dbus.DBusException:
            box = None  # an application went away while being looked at
        if box is not None:
            if not box.SetTextContents(text, dbus_interface='org.a11y.atspi.EditableText'):
                print(f'the box "{box_name}" refused the text', file=sys.stderr)
                return 1
            return 0
        if time.monotonic() > deadline:
            print(f'no text box "{box_name}" in a window "{title}" within {seconds} s',
                  file=sys.stderr)
            return 1
        time.sleep(0.1)


if __name__ == '__main__':
    sys.exit(main())
