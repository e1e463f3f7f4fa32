// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The four entry points of an in-process server library, found by name with dlsym. A server
// defines them with exactly these signatures (include this header so that the compiler
// checks) and exports nothing else that the loader uses. Linking kavento_com compiles the
// server with -fno-gnu-unique, without which it could never be unloaded.

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

extern "C" {

// Hands out the class object (IClassFactory) for `clsid`; CLASS_E_CLASSNOTAVAILABLE for a
// class the server does not carry.
kavento::com::HRESULT DllGetClassObject(const kavento::com::Guid& clsid,
                                        const kavento::com::Guid& iid, void** object);
// S_OK when no object, class factory or server lock is alive, so the library may be unloaded;
// S_FALSE otherwise. By then nothing of the server's code may be left in reach: no widget, no
// pending deleteLater or queued call, no Qt meta type registered from the server.
kavento::com::HRESULT DllCanUnloadNow();
// Write and remove the server's registry entries.
kavento::com::HRESULT DllRegisterServer();
kavento::com::HRESULT DllUnregisterServer();
}

namespace kavento::com {

using DllGetClassObjectFunc = HRESULT (*)(const Guid& clsid, const Guid& iid, void** object);
using DllCanUnloadNowFunc = HRESULT (*)();
using DllRegisterServerFunc = HRESULT (*)();
using DllUnregisterServerFunc = HRESULT (*)();

inline constexpr const char* kDllGetClassObject = "DllGetClassObject";
inline constexpr const char* kDllCanUnloadNow = "DllCanUnloadNow";
inline constexpr const char* kDllRegisterServer = "DllRegisterServer";
inline constexpr const char* kDllUnregisterServer = "DllUnregisterServer";

} // namespace kavento::com
