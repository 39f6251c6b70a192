#pragma once

#include "playerstore.h"

// Fills every player and every alias slot of the store, the largest list the
// program can hold. Values look like real ones and sort in a mixed order.
void FillFullStore(PlayerStore &store);
