// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A hierarchical key store with typed values, shaped like the registry calls of the original
// platform so that code written against those reads the same here.
//
// Every call sees the current registry file (see registry_file.h for its format): the file is
// re-read whenever it changed, since the program, the control library and the registering
// tools are different processes. Every change is a read-modify-write of the whole file under
// an exclusive lock, written to a temporary file and renamed over the old one; a transaction
// makes several calls one such change. A missing file is an empty registry. A symbolic link is
// followed, and its target is what gets replaced. A damaged file is never overwritten: calls
// fail with ERROR_BADDB (regLastErrorText() names the file and line). A file that is no regular
// file or cannot be read fails them with ERROR_CANTREAD; one without a write permission bit for
// this process is never rewritten, and changes fail with ERROR_CANTWRITE.
//
// The limits of registry_file.h (key depth, name and value sizes, file size) are checked on
// every change: a change beyond them fails with ERROR_INVALID_PARAMETER (or ERROR_CANTWRITE for
// the file size) and a description in regLastErrorText(), and nothing is written.
//
// Keys under HKEY_CLASSES_ROOT written by a registering tool are system keys: any process may
// open them for reading, but only a registering tool may open them with a write right, change
// their values, create keys below them or delete them. Others get ERROR_ACCESS_DENIED, as an
// ordinary user would on the original platform.
//
// Text values are stored as UTF-8; the queries return their bytes plus a terminating zero.
// Key and value names compare without regard to ASCII case and keep their spelling.
// All calls are thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

namespace kavento::registry {

using HKey = std::uint32_t;
using LStatus = std::int32_t;

inline constexpr HKey HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKey HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKey HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKey HKEY_USERS = 0x80000003u;

inline constexpr LStatus ERROR_SUCCESS = 0;
inline constexpr LStatus ERROR_FILE_NOT_FOUND = 2;
inline constexpr LStatus ERROR_ACCESS_DENIED = 5;
inline constexpr LStatus ERROR_INVALID_HANDLE = 6;
inline constexpr LStatus ERROR_INVALID_PARAMETER = 87;
inline constexpr LStatus ERROR_MORE_DATA = 234;
inline constexpr LStatus ERROR_BADDB = 1009; // the registry file is damaged
inline constexpr LStatus ERROR_CANTREAD = 1012;
inline constexpr LStatus ERROR_CANTWRITE = 1013;
inline constexpr LStatus ERROR_KEY_DELETED = 1018; // the key of an open handle is gone
inline constexpr LStatus ERROR_UNSUPPORTED_TYPE = 1630;

inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;

// Access rights.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t KEY_CREATE_LINK = 0x0020;
inline constexpr std::uint32_t DELETE = 0x00010000;
inline constexpr std::uint32_t READ_CONTROL = 0x00020000;
inline constexpr std::uint32_t WRITE_DAC = 0x00040000;
inline constexpr std::uint32_t WRITE_OWNER = 0x00080000;
inline constexpr std::uint32_t KEY_READ = 0x00020019;
inline constexpr std::uint32_t KEY_WRITE = 0x00020006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0x000F003F;
inline constexpr std::uint32_t MAXIMUM_ALLOWED = 0x02000000;
inline constexpr std::uint32_t GENERIC_ALL = 0x10000000;
inline constexpr std::uint32_t GENERIC_EXECUTE = 0x20000000;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000;
inline constexpr std::uint32_t GENERIC_READ = 0x80000000;
// The rights that change a key; a mask with any of them is a write open.
inline constexpr std::uint32_t KEY_WRITE_RIGHTS =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

inline constexpr std::uint32_t REG_OPTION_NON_VOLATILE = 0;
inline constexpr std::uint32_t REG_OPTION_OPEN_LINK = 8;
inline constexpr std::uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr std::uint32_t REG_OPENED_EXISTING_KEY = 2;

// Opens subKey (a '\'-separated path; null or empty: key itself) below an open key or a root.
// options: 0 (REG_OPTION_OPEN_LINK is accepted and ignored). Returns ERROR_SUCCESS and a
// handle, ERROR_FILE_NOT_FOUND when the key does not exist, or ERROR_ACCESS_DENIED when the
// mask asks for a write right on a system key and this process is no registering tool.
LStatus regOpenKeyEx(HKey key, const char* subKey, std::uint32_t options, std::uint32_t samDesired,
                     HKey* result);

// Reads a value (null or empty name: the default value). type, data and cbData may each be
// null, but data needs cbData. On entry *cbData is the buffer's size; on return the value's
// size, text counted with its terminating zero. When data is too small: ERROR_MORE_DATA, the
// needed size in *cbData and the buffer left as it was. ERROR_FILE_NOT_FOUND when there is
// no such value; reserved must be null. Needs KEY_QUERY_VALUE on the handle.
LStatus regQueryValueEx(HKey key, const char* valueName, std::uint32_t* reserved,
                        std::uint32_t* type, std::uint8_t* data, std::uint32_t* cbData);

LStatus regCloseKey(HKey key);

// How many subkeys and values the key holds (either pointer may be null). Needs
// KEY_QUERY_VALUE on the handle.
LStatus regQueryInfoKey(HKey key, std::uint32_t* subKeys, std::uint32_t* values);

// Opens subKey, creating it and its missing parents. options must be
// REG_OPTION_NON_VOLATILE. disposition (may be null) tells REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY. Creating needs KEY_CREATE_SUB_KEY on the handle.
LStatus regCreateKeyEx(HKey key, const char* subKey, std::uint32_t options,
                       std::uint32_t samDesired, HKey* result, std::uint32_t* disposition);

// Stores a value of type REG_SZ, REG_EXPAND_SZ, REG_BINARY or REG_DWORD (exactly 4 bytes,
// little-endian). Text may be given with or without its terminating zero. Needs KEY_SET_VALUE.
LStatus regSetValueEx(HKey key, const char* valueName, std::uint32_t type, const std::uint8_t* data,
                      std::uint32_t cbData);

// Removes a value. Needs KEY_SET_VALUE.
LStatus regDeleteValue(HKey key, const char* valueName);

// Removes subKey with everything below it; with a null or empty subKey, removes the values
// and subkeys of the key itself. Needs DELETE on the handle. All or nothing: fails with
// ERROR_ACCESS_DENIED when the tree holds a system key and this process is no registering tool.
LStatus regDeleteTree(HKey key, const char* subKey);

// Convenience for C++ callers: reads a REG_SZ or REG_EXPAND_SZ value of any length, opening
// the key for reading only. ERROR_UNSUPPORTED_TYPE for a value of another type.
LStatus regGetString(HKey key, std::string_view subKey, std::string_view valueName,
                     std::string* text, std::uint32_t* type = nullptr);

// Convenience for registration: creates subKey as needed and stores a text value.
LStatus regSetString(HKey key, std::string_view subKey, std::string_view valueName,
                     std::string_view text, std::uint32_t type = REG_SZ);

// Transactions: from regBeginTransaction to the matching regCommitTransaction, the calls of this
// thread read and change one copy of the registry, taken under the file's lock, which other
// processes wait for meanwhile; the commit writes it once. So a registration is all there or
// not at all, whatever runs beside it. Transactions nest; only the outermost commit writes, and
// a rollback at any level takes back the whole change (the outer commit then fails with
// ERROR_CANTWRITE). Begin fails as a change would (ERROR_BADDB for a damaged file, ...); commit
// fails when the file cannot be written, and then nothing is.
LStatus regBeginTransaction();
LStatus regCommitTransaction();
void regRollbackTransaction();

// A transaction that is rolled back unless committed.
class RegistryTransaction {
public:
    RegistryTransaction()
        : status_(regBeginTransaction()) {}
    ~RegistryTransaction() {
        if (open_()) {
            regRollbackTransaction();
        }
    }
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // How the begin went; nothing of the transaction holds unless ERROR_SUCCESS.
    LStatus status() const { return status_; }
    LStatus commit() {
        if (!open_()) {
            return status_ == ERROR_SUCCESS ? ERROR_INVALID_PARAMETER : status_;
        }
        finished_ = true;
        return regCommitTransaction();
    }
    void rollback() {
        if (open_()) {
            finished_ = true;
            regRollbackTransaction();
        }
    }

private:
    bool open_() const { return status_ == ERROR_SUCCESS && !finished_; }

    LStatus status_;
    bool finished_ = false;
};

// Makes this process a registering tool (or an ordinary one again). Code loaded into the
// process, such as a server's DllRegisterServer, acts with the same standing.
void setRegisteringTool(bool on);
bool isRegisteringTool();

// The user's registry file: KAVENTO_REGISTRY when set, else
// $XDG_DATA_HOME/kavento/registry, else ~/.local/share/kavento/registry.
std::string registryFilePath();

// The machine layer: a registry file installed with the program, read-only to its users, whose
// HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE keys every user sees beneath their own. Where both
// layers hold a key, its subkeys are those of both, and a value the user's file holds hides the
// machine's value of that name. Changes go to the user's file only: a value set on a key that
// only the machine layer holds is written to a copy of that key in the user's file, and
// deleting removes only what the user's file holds. A damaged or unreadable machine file makes
// every call fail as a damaged user file would, naming the machine file, and is never rewritten.
//
// The file: KAVENTO_MACHINE_REGISTRY when set (empty: no machine layer), else the one installed
// beside the program (share/kavento/registry under the prefix this library is installed in),
// else none (a build tree has no machine layer). Empty when there is none.
std::string machineRegistryFilePath();

// Makes every call of this process read and change the machine file alone, as the user's file
// otherwise (for the registering tools' explicit machine-wide option), or goes back to the user's
// view. Writing still needs write access to the machine file.
void setMachineLayerOnly(bool on);
bool isMachineLayerOnly();

// Checks that the registry files in use (the user's and the machine's) can be read and parsed
// (a missing file is fine). On a problem returns its status (ERROR_BADDB, ERROR_CANTREAD) and
// describes it in *problem, naming the file and the line.
LStatus regCheckStore(std::string* problem);

// A description of the last failed call on this thread that had more to say than its status
// (a damaged or unwritable file); empty otherwise.
std::string regLastErrorText();

} // namespace kavento::registry
