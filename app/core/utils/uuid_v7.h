#pragma once

#include <QString>
#include <cstdint>

// Time-ordered UUIDs (version 7): 48 bits of Unix milliseconds, the version nibble 7, a 12-bit
// counter that keeps ids made within one millisecond in creation order, the variant bits 10 and
// 62 random bits. Written as 36 lower-case characters, 8-4-4-4-12.
//
// Ids made by one process sort (as text and as bytes) in the order they were made, also when
// several fall into one millisecond or the wall clock steps back.
QString newUuidV7();

// The same for a given time in Unix milliseconds (the ordering state is shared with newUuidV7).
QString newUuidV7At(std::int64_t unixMillis);
