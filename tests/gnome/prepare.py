"""Readies the run's GNOME desktop for a program that reads the screen, on the
session bus of the environment: leaves the Activities overview gnome-shell
starts in (Escape through mutter's remote desktop), and stores in the portal's
permission store the answer a player gives in the desktop's "share this
screen" dialog for its first monitor. Prints the restore token that names the
answer."""
import time
import uuid

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(name, path, interface, method, args=None, reply=None):
    return bus.call_sync(name, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 30000, None)


# Escape, pressed and let go; the remote desktop session ends with its Stop.
session = call('org.gnome.Mutter.RemoteDesktop', '/org/gnome/Mutter/RemoteDesktop',
               'org.gnome.Mutter.RemoteDesktop', 'CreateSession', None, '(o)')[0]
rd = 'org.gnome.Mutter.RemoteDesktop.Session'
call('org.gnome.Mutter.RemoteDesktop', session, rd, 'Start')
for pressed in (True, False):
    call('org.gnome.Mutter.RemoteDesktop', session, rd, 'NotifyKeyboardKeysym',
         GLib.Variant('(ub)', (0xff1b, pressed)))
call('org.gnome.Mutter.RemoteDesktop', session, rd, 'Stop')

# The first monitor, as GNOME's portal names it in a stored answer.
state = call('org.gnome.Mutter.DisplayConfig', '/org/gnome/Mutter/DisplayConfig',
             'org.gnome.Mutter.DisplayConfig', 'GetCurrentState')
connector, vendor, product, serial = state.unpack()[1][0][0]
match = '%s:%s:%s' % (vendor, product, serial)
now = int(time.time() * 1000000)
# Each stream: its id, its source type (1, a monitor), and what names the source.
gnome_data = GLib.Variant('(xxa(uuv))', (now, now, [(0, 1, GLib.Variant('s', match))]))
restore = GLib.Variant('(suv)', ('GNOME', 1, gnome_data))
token = str(uuid.uuid4())
store = ('org.freedesktop.impl.portal.PermissionStore', '/org/freedesktop/impl/portal/PermissionStore',
         'org.freedesktop.impl.portal.PermissionStore')
# Host programs have the app id "".
call(*store, 'SetPermission', GLib.Variant('(sbssas)', ('screencast', True, token, '', ['yes'])))
call(*store, 'SetValue', GLib.Variant('(sbsv)', ('screencast', True, token, restore)))
print(token)
