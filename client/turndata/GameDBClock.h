#pragma once
// Millisecond tick count used for the databases' last-use stamps and the idle
// closing (wraps like a 32-bit tick count). Tests install their own source.
#include <cstdint>

using GameDBTickSource = uint32_t (*)();

uint32_t GameDBTickCount();
// Replaces the tick source for the whole process; null restores the steady clock.
void SetGameDBTickSource(GameDBTickSource source);
