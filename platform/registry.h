// The registry: a store of keys and typed values kept in the program folder
// as "registry.reg", in the registry editor's export layout (UTF-8, one line
// per value). Two roots: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
//
// Key and value names are compared without regard to letter case and keep
// the spelling they were first created with. Values keep their type and the
// exact bytes they were set with. Every change is written to the file at
// once (beside it, then renamed over it, under a lock; a change that leaves
// the file's text as it is does not write it); a file another process
// changed is read again before the next call.
//
// A damaged file (a line that does not read, a last line cut inside its
// value) costs only its damaged lines: every other line is read and used.
// Before anything is written over it, a copy of the file as it was is kept
// beside it ("registry.reg.damaged-<time>", one per damage), and from then on
// the store writes as usual: every value it read and every change, without
// the lines that did not read, which live on in that copy. Where no copy can
// be made the file is not written over: each change fails and is reported as
// not written (see takeRegistrySaveFailure).
//
// Results are error numbers: 0 success, 2 missing key or value, 5 a change
// through a handle opened for reading or deleting a key with subkeys, 6 a bad
// handle, 87 a bad argument, 234 a buffer too small, 259 no more items,
// 1018 a key deleted after its handle was opened; a change that could not be
// written answers the system's error for it (a full disk, a read-only file).
#pragma once

#include "platform/types.h"

#include <functional>
#include <string>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below hKey (subKey null or "": hKey itself).
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Opens a key, making every missing key on the way.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                        void* security, PHKEY result, DWORD* disposition);
LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR subKey, PHKEY result);   // full access
LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR subKey, PHKEY result); // full access
LSTATUS RegCloseKey(HKEY hKey);

// Stores the type and the bytes as given (name null or "": the default
// value). Replacing a value keeps its place in the enumeration order.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataBytes);
// The stored type and bytes. data null: only the size. A buffer too small:
// 234 with the size needed, the buffer untouched.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataBytes);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR name);
// Deletes a key that has no subkeys (5 when it has some).
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR subKey);
// Deletes a key with everything below it; subKey null: everything below hKey.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR subKey);
// The index-th subkey by name (upper-cased UTF-16 units). nameChars: in, the
// buffer's size; out, the name's length without terminator.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD index, LPWSTR name, DWORD* nameChars, DWORD* reserved, LPWSTR keyClass,
                      DWORD* classChars, void* lastWriteTime);
// The index-th value in creation order.
LSTATUS RegEnumValueW(HKEY hKey, DWORD index, LPWSTR name, DWORD* nameChars, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataBytes);

namespace platform {
// The file's text for a key below a root (HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE) and everything below it, with the header line (subKey
// null or "": the whole root). Empty when the key does not exist.
std::string registryExport(HKEY root, LPCWSTR subKey);
// The store's file.
std::string registryFilePath();
// True when a change could not be written to the store's file (a full disk,
// a read-only folder or file, a damaged file no copy of which could be
// kept) since the last call; the call clears it. The change is then lost:
// the next call reads the file as it is.
bool takeRegistrySaveFailure();
// Called each time a change could not be written (after the store's locks
// are released, on the thread that made the change), so that a program can
// tell it when it happens. An empty function removes it; answers the
// previous one.
std::function<void()> setRegistryWriteFailureHandler(std::function<void()> handler);

// Holds the store's changes while it lives: they are made in memory (read
// back as made) and written to the file once, by commit, all together; a
// commit that cannot write them, or a batch that ends without one, gives
// them all up, and the file keeps what it held. One batch at a time; for a
// process that makes several changes that stand or fall together (a key
// removed and written anew).
class RegistryBatch {
public:
    RegistryBatch();
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;
    // Writes the changes; false when they could not be written (errno says
    // why; reported as a change not written, see takeRegistrySaveFailure).
    bool commit();
    // Gives the changes up.
    void abandon();

private:
    bool m_done = false;
};

// What the store found damaged in its file and what it did about it.
struct RegistryDamage {
    std::string reason;  // why the file is damaged ("the line ... does not read")
    // The copy of the file as it was, kept beside it; empty when the file
    // held no text to keep, or when no copy could be made (`copyFailed`: the
    // store does not write over the file then).
    std::string copy;
    bool copyFailed = false;
};
// True while the store's file, as it reads it now, is damaged (the file is
// read first). Once the store has written the file anew it is whole.
bool registryDamage(RegistryDamage& damage);
// The last damage the store found in its file in this process, also after a
// change has since written the file whole; false when it found none. Reads
// nothing: a process that never used the store found none.
bool registryDamageFound(RegistryDamage& damage);
} // namespace platform
