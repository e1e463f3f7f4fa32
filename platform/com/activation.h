// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace kavento::com {

// Creating objects of in-process servers by class identifier.
//
// The class's server is the default value of HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32,
// which must be an absolute path. The library is loaded once (dlopen, RTLD_NOW | RTLD_LOCAL)
// and kept in one table for the whole process; its DllGetClassObject gives the class factory,
// which makes the object. All registry keys are opened for reading only.
//
// Every failure leaves a text for the user in the error info (takeErrorText(hr) right after
// the call):
//   REGDB_E_CLASSNOTREG       the class is not registered, or its server path is empty or
//                             relative;
//   REGDB_E_READREGDB         the registry could not be read (a damaged file);
//   CO_E_DLLNOTFOUND          the server file does not exist;
//   E_ACCESSDENIED            the server file, or a folder on its path, could have been changed
//                             by another user (see library_trust.h);
//   CO_E_ERRORINDLL           the file cannot be loaded, or it lacks DllGetClassObject;
//   CLASS_E_CLASSNOTAVAILABLE the server does not provide the class;
//   anything the factory returns (E_NOINTERFACE, CLASS_E_NOAGGREGATION, ...).
HRESULT createInstance(const Guid& clsid, const Guid& iid, void** object);

template <typename T>
HRESULT createInstance(const Guid& clsid, ComPtr<T>& object) {
    return createInstance(clsid, T::iid, object.putVoid());
}

// The class factory itself, for callers that make several objects.
HRESULT getClassObject(const Guid& clsid, const Guid& iid, void** object);

// HKEY_CLASSES_ROOT\{progId}\CLSID default value. CO_E_CLASSSTRING for a malformed ProgID or a
// registered value that is no class identifier, REGDB_E_CLASSNOTREG when it is not registered.
HRESULT classIdFromProgId(std::string_view progId, Guid& clsid);
HRESULT classIdFromProgId(std::u16string_view progId, Guid& clsid);

// Unloads every loaded server whose DllCanUnloadNow answers S_OK. A server without that entry
// point stays loaded.
void freeUnusedLibraries();

// Whether the server at `path` (as registered) is in the table of loaded servers.
bool isServerLoaded(const std::string& path);

} // namespace kavento::com
