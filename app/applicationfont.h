// SPDX-License-Identifier: MIT

#pragma once

#include <QFont>

// The one face of every control, the menu bar and the message boxes
// included: set as the application's font before the window is built.
QFont applicationFont();
