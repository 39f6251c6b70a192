#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Prints, one a line, what the desktop's accessibility service (AT-SPI)
tells a screen reader: each notification that appears, with its text, and
each window that becomes active, with its title and the texts of its labels.

    notification: <text>
    window: <title>: <label text> | <label text> ...

Usage: atspievents.py

It listens until it is ended. Its first line, "listening", says that the
service will pass it every such event from then on.
"""
import dbus
import dbus.mainloop.glib
from gi.repository import GLib

ACCESSIBLE = 'org.a11y.atspi.Accessible'
PROPERTIES = 'org.freedesktop.DBus.Properties'


def accessibility_bus():
    session = dbus.SessionBus()
    launcher = session.get_object('org.a11y.Bus', '/org/a11y/bus')
    return dbus.bus.BusConnection(launcher.GetAddress(dbus_interface='org.a11y.Bus'))


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = accessibility_bus()
    registry = bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/registry')
    for event in ('object:state-changed:showing', 'window:activate'):
        registry.RegisterEvent(event, dbus.Array([], signature='s'), '',
                               dbus_interface='org.a11y.atspi.Registry')

    def name(obj):
        return str(obj.Get(ACCESSIBLE, 'Name', dbus_interface=PROPERTIES))

    def role(obj):
        return str(obj.GetRoleName(dbus_interface=ACCESSIBLE))

    def labels(obj):
        found = []
        for ref in obj.GetChildren(dbus_interface=ACCESSIBLE):
            child = bus.get_object(str(ref[0]), str(ref[1]))
            if role(child) == 'label' and name(child):
                found.append(name(child))
            found += labels(child)
        return found

    def on_state(kind, shown, *_, sender=None, path=None):
        if str(kind) != 'showing' or int(shown) != 1:
            return
        obj = bus.get_object(sender, path)
        if role(obj) == 'notification':
            print('notification: %s' % name(obj), flush=True)

    def on_window(*_, sender=None, path=None):
        obj = bus.get_object(sender, path)
        print('window: %s: %s' % (name(obj), ' | '.join(labels(obj))), flush=True)

    bus.add_signal_receiver(on_state, signal_name='StateChanged',
                            dbus_interface='org.a11y.atspi.Event.Object',
                            sender_keyword='sender', path_keyword='path')
    bus.add_signal_receiver(on_window, signal_name='Activate',
                            dbus_interface='org.a11y.atspi.Event.Window',
                            sender_keyword='sender', path_keyword='path')
    print('listening', flush=True)
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()
