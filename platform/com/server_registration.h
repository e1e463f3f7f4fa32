// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace kavento::com {

// The registry entries every in-process class has, written by a server's DllRegisterServer:
//   HKEY_CLASSES_ROOT\CLSID\{clsid}                      (default) = description
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32       (default) = serverPath,
//                                                        ThreadingModel = threadingModel
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID               (default) = progId
//   HKEY_CLASSES_ROOT\{progId}                           (default) = description
//   HKEY_CLASSES_ROOT\{progId}\CLSID                     (default) = {clsid}
// A server adds its own further entries (a control's flags, say) below the class key.
struct ServerClass {
    Guid clsid;
    std::string progId; // empty: no ProgID
    std::string description;
    std::string serverPath; // absolute
    std::string threadingModel = "Apartment";
};

// Failures give SELFREG_E_CLASS with a text for the user (takeErrorText): a relative server
// path, a malformed ProgID, a registry that refuses (not a registering tool, damaged file).
HRESULT registerServerClass(const ServerClass& cls);

// Removes the class key with everything below it and the ProgID key, the latter only when it
// still names this class (another server may have taken the ProgID over). Entries already
// gone are no error.
HRESULT unregisterServerClass(const Guid& clsid, std::string_view progId);

// A ProgID as the platform allows them: 1 to 39 characters, letters, digits and dots, not
// beginning with a digit. Anything else could name an unrelated registry key.
bool isValidProgId(std::string_view progId);

// The absolute path of the shared library (or program) that contains `address`; a server
// passes one of its own functions. Empty when it cannot be found.
std::string modulePathOf(const void* address);

} // namespace kavento::com
