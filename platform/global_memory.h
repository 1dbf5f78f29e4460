// Movable global memory blocks on top of the C++ heap: allocate (optionally
// zero-filled), lock to get the address, unlock, reallocate (a grown block's
// new tail is zero-filled when asked), query the size, free.
#pragma once

#include "platform/types.h"

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Returns null when the memory cannot be had.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Returns the block's address and counts one more lock; null for a null handle.
void* GlobalLock(HGLOBAL block);
// Counts one lock less; returns true while locks remain.
BOOL GlobalUnlock(HGLOBAL block);
// Resizes the block; with GMEM_ZEROINIT the grown tail is zero-filled.
// Returns the (possibly new) handle, or null with the old block untouched.
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
// The block's size in bytes; 0 for a null handle.
SIZE_T GlobalSize(HGLOBAL block);
// Frees the block; returns null on success.
HGLOBAL GlobalFree(HGLOBAL block);
