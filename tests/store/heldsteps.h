// SPDX-License-Identifier: MIT

#pragma once

// For savelooper: a step of the save held until the process is killed, so
// that a kill lands exactly there, and a file system that makes no unnamed
// files played. The program's calls in this process meet these first.
enum class HeldStep {
    None,
    Fsync,  // the new list written, not yet on disk
    Rename, // the new list complete, about to take the old one's place
};

extern HeldStep heldStep;
extern bool noUnnamedFiles;
