#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Prints, one a line, what the desktop's accessibility service (AT-SPI)
tells a screen reader: each notification that appears, with its text; each
window that becomes active, with its role, its title and the texts of its
labels; and each control that takes the focus, with the group it is in and
what labels that group.

    notification: <text>
    window: <role> "<title>": <label text> | <label text> ...
    focus: <role> "<name>" in <group role> "<group name>" labelled by "<label>"

Usage: atspievents.py

It listens until it is ended. Its first line, "listening", says that the
service will pass it every such event from then on.
"""
import dbus
import dbus.mainloop.glib
from gi.repository import GLib

ACCESSIBLE = 'org.a11y.atspi.Accessible'
PROPERTIES = 'org.freedesktop.DBus.Properties'
LABELLED_BY = 2  # AtspiRelationType


def accessibility_bus():
    session = dbus.SessionBus()
    launcher = session.get_object('org.a11y.Bus', '/org/a11y/bus')
    return dbus.bus.BusConnection(launcher.GetAddress(dbus_interface='org.a11y.Bus'))


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = accessibility_bus()
    registry = bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/registry')
    for event in ('object:state-changed:showing', 'object:state-changed:focused',
                  'window:activate'):
        registry.RegisterEvent(event, dbus.Array([], signature='s'), '',
                               dbus_interface='org.a11y.atspi.Registry')

    def node(ref):
        return bus.get_object(str(ref[0]), str(ref[1]), introspect=False)

    def name(obj):
        return str(obj.Get(ACCESSIBLE, 'Name', dbus_interface=PROPERTIES))

    def role(obj):
        return str(obj.GetRoleName(dbus_interface=ACCESSIBLE))

    def parent(obj):
        return node(obj.Get(ACCESSIBLE, 'Parent', dbus_interface=PROPERTIES))

    def labels(obj):
        found = []
        for child in map(node, obj.GetChildren(dbus_interface=ACCESSIBLE)):
            if role(child) == 'label' and name(child):
                found.append(name(child))
            found += labels(child)
        return found

    def labelled_by(obj):
        for kind, targets in obj.GetRelationSet(dbus_interface=ACCESSIBLE):
            if int(kind) == LABELLED_BY:
                return [name(node(target)) for target in targets]
        return []

    # A window that closes while it is looked at is no longer there to tell.
    def told(handler):
        def tell(*args, **kwargs):
            try:
                line = handler(*args, **kwargs)
            except dbus.DBusException:
                return
            if line:
                print(line, flush=True)
        return tell

    @told
    def on_state(kind, on, *_, sender=None, path=None):
        if int(on) != 1:
            return None
        obj = node((sender, path))
        if str(kind) == 'showing' and role(obj) == 'notification':
            return 'notification: %s' % name(obj)
        if str(kind) == 'focused':
            group = parent(obj)
            return 'focus: %s "%s" in %s "%s" labelled by "%s"' % (
                role(obj), name(obj), role(group), name(group), ', '.join(labelled_by(group)))
        return None

    @told
    def on_window(*_, sender=None, path=None):
        obj = node((sender, path))
        return 'window: %s "%s": %s' % (role(obj), name(obj), ' | '.join(labels(obj)))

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
