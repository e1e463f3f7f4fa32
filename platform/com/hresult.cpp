// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/hresult.h"

#include <cstdio>

namespace kavento::com {

namespace {

// Maps a listed status code to a fixed English phrase and returns null for any other code, so that
// the caller can fall back to a generic word. Each phrase is a string literal, so the pointer
// stays valid after the function returns.
const char* knownText(HRESULT hr) {
    switch (hr) {
    case S_OK:
        return "success";
    case S_FALSE:
        return "success (false)";
    case E_NOTIMPL:
        return "not implemented";
    case E_NOINTERFACE:
        return "no such interface supported";
    case E_POINTER:
        return "invalid pointer";
    case E_ABORT:
        return "operation aborted";
    case E_FAIL:
        return "unspecified failure";
    case E_UNEXPECTED:
        return "unexpected failure";
    case E_ACCESSDENIED:
        return "access denied";
    case E_OUTOFMEMORY:
        return "out of memory";
    case E_INVALIDARG:
        return "invalid argument";
    case CLASS_E_NOAGGREGATION:
        return "class does not support aggregation";
    case CLASS_E_CLASSNOTAVAILABLE:
        return "class not available from this server";
    case REGDB_E_READREGDB:
        return "could not read the class registration";
    case REGDB_E_CLASSNOTREG:
        return "class not registered";
    case CO_E_CLASSSTRING:
        return "invalid class string";
    case CO_E_DLLNOTFOUND:
        return "server library not found";
    case CO_E_ERRORINDLL:
        return "server library is not a valid component server";
    case SELFREG_E_CLASS:
        return "class registration failed";
    case DISP_E_UNKNOWNINTERFACE:
        return "unknown interface";
    case DISP_E_MEMBERNOTFOUND:
        return "member not found";
    case DISP_E_PARAMNOTFOUND:
        return "parameter not found";
    case DISP_E_TYPEMISMATCH:
        return "type mismatch";
    case DISP_E_UNKNOWNNAME:
        return "unknown name";
    case DISP_E_NONAMEDARGS:
        return "no named arguments";
    case DISP_E_BADVARTYPE:
        return "bad variable type";
    case DISP_E_EXCEPTION:
        return "exception occurred";
    case DISP_E_OVERFLOW:
        return "overflow";
    case DISP_E_BADINDEX:
        return "invalid index";
    case DISP_E_BADPARAMCOUNT:
        return "invalid number of parameters";
    case DISP_E_PARAMNOTOPTIONAL:
        return "parameter not optional";
    case CTL_E_SUBSCRIPTOUTOFRANGE:
        return "subscript out of range";
    case CTL_E_INVALIDPROPERTYVALUE:
        return "invalid property value";
    case CTL_E_OBJECTREQUIRED:
        return "object required";
    default:
        return nullptr;
    }
}

} // namespace

// Builds text such as the eight-digit hex code followed by a phrase. The hex code always comes
// first, so a log line can be matched by its code even when no phrase is known.
std::string describeHResult(HRESULT hr) {
    char code[16];
    // The cast to unsigned makes a code with the high bit set print as eight hex digits rather
    // than with a sign. Sixteen bytes hold "0x", the eight digits and the terminator.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    const char* text = knownText(hr);
    // An unlisted code gets only " error" or " status" after its hex, chosen by FAILED. A caller
    // still learns whether it signals failure: an unlisted negative code reads "0x... error", and
    // a non-negative one reads "0x... status".
    if (!text)
        return std::string(code) + (FAILED(hr) ? " error" : " status");
    return std::string(code) + " " + text;
}

} // namespace kavento::com
