// SPDX-License-Identifier: MIT

#pragma once

#include <QIcon>

class QWidget;

// The program's icon from the icon theme, or else the theme's PNG files that
// the program carries in its resources (under :/carried).
QIcon programIcon();

// Gives the window the program's icon once its first frame is painted: under
// X11, asking the theme and decoding each size for the window manager before
// it would hold the first frame back.
void setIconAfterFirstFrame(QWidget *window);
