// SPDX-License-Identifier: MIT

#pragma once

#include <QIcon>

// The icon the program carries, for a desktop whose icon theme has none: the
// entry's icon in each size the theme would have. Its files are read only
// when the icon is first drawn or asked for its sizes.
QIcon CarriedIcon();
