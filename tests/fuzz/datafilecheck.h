// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QString>

// Reads the bytes as a data file and checks what the reader made of them:
// every count within the store's tables, no value that the format cannot
// carry, and a round trip (write, read back) that gives the same store and
// the same bytes again. Returns the first fault found, or the empty text.
QString checkDataFileBytes(const QByteArray &bytes);
