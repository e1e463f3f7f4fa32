// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/com/guid.h"

// Identity of the small in-process server the activation tests load: one class, a counter
// with a `Value` property and an `Add(n)` method that returns the new value. The server also
// exports kTestServerHookSetter, void (void (*hook)()): the hook (null: none) runs at the start
// of every DllGetClassObject, so that a test can hold a call inside the server or make it
// throw.
namespace kavento::com::test {

inline constexpr Guid kTestClassId = Guid::fromLiteral("{2A876625-A534-414A-83FC-E079DDC0827E}");
inline constexpr const char* kTestProgId = "Kavento.TestCounter";
inline constexpr const char* kTestServerHookSetter = "kaventoTestServerSetClassObjectHook";
using TestServerHookSetter = void (*)(void (*hook)());

} // namespace kavento::com::test
