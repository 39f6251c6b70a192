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

from menucaptions import accessibility_bus, children, keep_looking, name, role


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
    bus = accessibility_bus()
    box = keep_looking(seconds, lambda: find_box(bus, title, box_name))
    if box is None:
        print(f'no text box "{box_name}" in a window "{title}" within {seconds} s',
              file=sys.stderr)
        return 1
    if not box.SetTextContents(text, dbus_interface='org.a11y.atspi.EditableText'):
        print(f'the box "{box_name}" refused the text', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
