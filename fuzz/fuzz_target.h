#pragma once

// Every fuzz target defines this one entry: it reads `size` bytes of outside input the way the
// application reads them and returns 0. Expected refusals (the readers' own exceptions) are part
// of a normal run; a crash, a sanitizer report or a broken invariant (std::abort) is a finding.
// libFuzzer calls it directly; the replay driver (replay_main.cpp) calls it with each saved input.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
