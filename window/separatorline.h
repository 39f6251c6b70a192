// SPDX-License-Identifier: MIT

#pragma once

#include <QFrame>

// A line that only decorates, drawn by the form as a frame one pixel high.
// Assistive technology meets it as a separator with no name, which screen
// readers pass over, rather than as a frame of its own.
class SeparatorLine : public QFrame
{
    Q_OBJECT

public:
    explicit SeparatorLine(QWidget *parent = nullptr);
};
