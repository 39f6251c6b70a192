// SPDX-License-Identifier: MIT
// libFuzzer target: any bytes as a data file (see datafilecheck.h).
#include "datafilecheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString fault = checkDataFileBytes(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "data file fault: %s\n", qPrintable(fault));
        std::abort();
    }
    return 0;
}
