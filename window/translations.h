// SPDX-License-Identifier: MIT

#pragma once

// Installs the program's translation for the user's language, before any
// text is shown. The texts are written in English; the English translation
// gives them their plural forms ("1 player", "2 players").
void loadTranslations();
