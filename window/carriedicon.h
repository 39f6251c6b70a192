// SPDX-License-Identifier: MIT

#pragma once

#include <QIcon>

// The icon the program carries, for a desktop whose icon theme has none and
// until the theme has been asked: the entry's icon in each size the theme
// would have, pixel for pixel as the theme's files show. Its pixels are read
// only when the icon is first drawn or asked for its sizes.
QIcon CarriedIcon();
