// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The registry's on-disk form: a readable text file, one section per key.
//
//     # Kavento registry
//     [HKEY_CLASSES_ROOT\http] system
//     [.\shell\open\command] system
//     @=sz:"\"/usr/lib/kavento/kavento-url-bridge\""
//     [HKEY_CURRENT_USER\Software\Example]
//     "Path"=expand_sz:"%HOME%\\bin"
//     "Count"=dword:0x0000002a
//     [..\Other]
//     "Blob"=binary:00ff10
//
// - Blank lines and lines starting with '#' are ignored; trailing blanks and a trailing CR are
//   ignored.
// - A section header names a key, optionally followed by the word "system": the key was written
//   by a registering tool and only such a tool may change it. The key is named either by its full
//   path, ROOT '\' NAME '\' NAME ... (ROOT alone is the root key itself), ROOT being
//   HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_USERS; or relative to the
//   key of the section before it: '.' (that key) or one or more '..' (each one level up, never
//   above its root), then '\' NAME ... below it. Relative paths keep the file linear in the size
//   of the tree however deep its keys are. Every key named exists: a header creates missing
//   parents, and two headers naming the same key are merged.
// - In key names any byte that is '%', '[', ']', '\', a control character or not part of valid
//   UTF-8 is written as %HH, and a name that is "." or ".." entirely is written with its dots as
//   %2e, so that every name reads back exactly.
// - A value line is NAME '=' TYPE ':' DATA, NAME being '@' for the default (unnamed) value or a
//   quoted string. TYPE is sz, expand_sz (DATA a quoted string), dword (DATA 0x followed by
//   1 to 8 hex digits) or binary (DATA an even number of hex digits, possibly none).
// - Quoted strings escape '\' and '"' as \\ and \", and may use \n, \r, \t and \xHH; any byte
//   that is a control character or not part of valid UTF-8 is written as \xHH.
// - Key and value names compare without regard to ASCII case and keep their spelling. A value
//   name may appear only once per key.
//
// Anything else makes the whole file damaged; the parser names the line. The writer gives a
// header only to the keys that need one (those with values, system keys and keys without
// subkeys) and uses the full path for the keys right below a root.
//
// Everything here is iterative: no file and no tree, however deep, can exhaust the stack.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kavento::registry {

// The limits of what the registry stores. Every change is checked against them before anything
// is written; the reader refuses only files over kMaxFileSize, so what was written reads back.
inline constexpr std::size_t kMaxKeyNameLength = 255;     // bytes of one key name
inline constexpr std::size_t kMaxKeyDepth = 512;          // levels of keys below a root
inline constexpr std::size_t kMaxValueNameLength = 16383; // bytes
inline constexpr std::size_t kMaxValueSize = 1024 * 1024; // bytes of one value's data
inline constexpr std::size_t kMaxFileSize = 64 * 1024 * 1024;

struct StoredValue {
    std::string name; // as spelled; empty for the default value
    std::uint32_t type = 0;
    std::string data; // raw bytes; text without a terminating zero
};

struct StoredKey {
    std::string name; // as spelled
    bool system = false;
    std::map<std::string, StoredValue> values;                 // by folded name
    std::map<std::string, std::unique_ptr<StoredKey>> subkeys; // by folded name

    StoredKey() = default;
    StoredKey(StoredKey&& other) noexcept = default;
    StoredKey& operator=(StoredKey&& other) noexcept;
    // Frees the subtree without recursion.
    ~StoredKey();

    StoredKey* findSubkey(std::string_view name);
    const StoredKey* findSubkey(std::string_view name) const;
    // Returns the subkey, creating it (spelled as given) when missing; created tells which.
    StoredKey& subkey(std::string_view name, bool* created = nullptr);
    // Removes a subkey with everything below it; false when there is none.
    bool removeSubkey(std::string_view name);
    // Removes every subkey.
    void clearSubkeys();
    bool containsSystemKey() const;
};

// The four predefined roots, indexed by handle - 0x80000000.
struct RegistryTree {
    std::array<StoredKey, 4> roots;
};

struct ParseProblem {
    int line = 0;
    std::string reason;
};

// Folds ASCII letters to lower case; other bytes stay as they are.
std::string foldName(std::string_view name);

// Returns the root's index for a section header's root name, or -1.
int rootIndexFromName(std::string_view name);
const char* rootName(int index);

// Fills tree from text; on a problem the tree is left empty and the problem returned.
std::optional<ParseProblem> parseRegistryText(std::string_view text, RegistryTree& tree);
std::string formatRegistryText(const RegistryTree& tree);

} // namespace kavento::registry
