#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks that an X window carries an icon with the pixels of a PNG file, at
the file's size, in the _NET_WM_ICON property a window manager or a task bar
reads.

Usage: windowicon.py <window id> <PNG file>

The window system keeps the icon premultiplied by its alpha, so a pixel
compares equal when its alpha is the same and each colour, premultiplied,
is the same within the rounding of one step; fully transparent pixels
compare equal whatever their colour.
"""
import re
import subprocess
import sys


def window_icons(window):
    text = subprocess.run(['xprop', '-id', window, '-notype', '-f', '_NET_WM_ICON', '32c',
                           '_NET_WM_ICON'], capture_output=True, text=True, check=True).stdout
    if '=' not in text:
        return {}
    numbers = [int(n) for n in re.findall(r'\d+', text.split('=', 1)[1])]
    icons = {}
    i = 0
    while i + 2 <= len(numbers):
        width, height = numbers[i], numbers[i + 1]
        icons[(width, height)] = numbers[i + 2:i + 2 + width * height]
        i += 2 + width * height
    return icons


def png_pixels(path):
    """The file's size and its pixels as non-premultiplied ARGB words."""
    size = subprocess.run(['identify', '-format', '%w %h', path],
                          capture_output=True, text=True, check=True).stdout.split()
    raw = subprocess.run(['convert', path, '-depth', '8', 'RGBA:-'],
                         capture_output=True, check=True).stdout
    pixels = [a << 24 | r << 16 | g << 8 | b
              for r, g, b, a in zip(raw[0::4], raw[1::4], raw[2::4], raw[3::4])]
    return (int(size[0]), int(size[1])), pixels


def same(shown, drawn):
    alpha = shown >> 24
    if alpha != drawn >> 24:
        return False
    return all(abs((shown >> shift & 255) * alpha - (drawn >> shift & 255) * alpha) <= 255
               for shift in (16, 8, 0))


def main():
    window, path = sys.argv[1], sys.argv[2]
    icons = window_icons(window)
    size, expected = png_pixels(path)
    if size not in icons:
        sizes = ', '.join('%dx%d' % s for s in sorted(icons)) or 'none'
        print('the window has no %dx%d icon (it has: %s)' % (size + (sizes,)))
        return 1
    different = sum(1 for a, b in zip(icons[size], expected) if not same(a, b))
    if different:
        print('the window\'s %dx%d icon differs from %s in %d pixels' % (size + (path, different)))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
