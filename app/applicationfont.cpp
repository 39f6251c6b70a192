// SPDX-License-Identifier: MIT

#include "applicationfont.h"

// A narrow 8-point face, so the captions fit the form's small controls as
// they fit the font the form was laid out for; 3% narrower still, so that
// "Player Name:" keeps its colon at every scale.
QFont applicationFont()
{
    QFont narrow(QStringLiteral("Liberation Sans"), 8);
    narrow.setStretch(97);
    return narrow;
}
