// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/result.h"

namespace kavento::com {

// Whether a component library may be loaded into this process. Whoever can change the file, or
// replace it through any folder on its path, could run code in every process that loads it. So
// the file and each folder on the way to it must belong to this user or to root and be writable
// by no one else; a folder others may write is accepted only with its sticky bit (as /tmp), which
// keeps them from replacing entries they do not own. Symbolic links are followed as the loader
// follows them, and the folders they lie in are checked too. `path` must be absolute.
//
// Fails, with a sentence saying what is wrong, when the library may not be loaded.
platform::Result checkLibraryTrust(const std::string& path);

} // namespace kavento::com
