// SPDX-License-Identifier: MIT

#pragma once

class QAbstractButton;

// Enter and the keypad's Enter press the button when it has the focus, as
// Space does. Qt's buttons outside a dialog take Enter only when they are the
// default button, which would let Enter in a text box press them too.
void pressWithEnter(QAbstractButton *button);
