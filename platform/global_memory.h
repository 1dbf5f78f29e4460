// Movable global memory blocks on top of the C++ heap: allocate (optionally
// zero-filled), lock to get the address, unlock, reallocate (a grown block's
// new tail is zero-filled when asked), query the size, free.
//
// Below them, address space reserved from the system and committed in parts
// (VirtualAlloc / VirtualFree): committed pages read 0 until written, and
// decommitted ones read 0 again once committed anew.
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

inline constexpr DWORD MEM_COMMIT = 0x00001000;
inline constexpr DWORD MEM_RESERVE = 0x00002000;
inline constexpr DWORD MEM_DECOMMIT = 0x00004000;
inline constexpr DWORD MEM_RELEASE = 0x00008000;
inline constexpr DWORD MEM_LARGE_PAGES = 0x20000000;
inline constexpr DWORD PAGE_NOACCESS = 0x01;
inline constexpr DWORD PAGE_READWRITE = 0x04;

// MEM_RESERVE (address null): reserves `bytes` of address space, nothing
// readable yet, and answers its base. MEM_COMMIT: makes the pages covering
// [address, address + bytes) inside a reservation readable and writable
// (PAGE_READWRITE) and answers `address`; MEM_RESERVE | MEM_COMMIT with a
// null address does both at once; with MEM_LARGE_PAGES on a reservation the
// system is asked to back it with large pages where it offers them (fewer
// page faults; a hint only). Null when the system refuses.
LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD type, DWORD protect);
// MEM_DECOMMIT: gives the pages covering [address, address + bytes) back to
// the system, keeping the addresses reserved. MEM_RELEASE (bytes 0, address
// the base VirtualAlloc answered): releases the whole reservation. FALSE for
// an address that is no reservation's base, or when the system refuses.
BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD type);
