// SPDX-License-Identifier: MIT

#pragma once

#include <QIcon>

// The program's icon from the icon theme, or else the theme's PNG files that
// the program carries in its resources (under :/carried).
QIcon programIcon();
