// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/result.h"

namespace kavento::shell {

// A program started, or the reason it could not be (detail).
struct StartResult : platform::Result {
    pid_t pid = -1; // the started program's process, when started
};

// Finds a program: a name with a slash is taken as it is, any other is looked up on PATH.
// text: the path of an executable file.
platform::Result findProgram(std::string_view name);

// Starts a program without waiting for it: split by splitCommandLine, no shell, the first
// word the program. The child runs detached (its own session, standard streams on
// /dev/null, not our child, so nothing is left to reap) and the call returns as soon as it
// is running. A failure to start it (empty command, no such program, not executable, exec
// failing) is reported.
StartResult startProgram(std::string_view commandLine);

// The same for a ready list of arguments; arguments[0] names the program.
StartResult startProgram(const std::vector<std::string>& arguments);

// Starts a program as a child of this process, for a caller that wants its exit status: as
// startProgram (no shell, its own session, standard streams on /dev/null, none of our other
// descriptors), but the child is ours, and the caller must reap it (waitpid) once it ends.
StartResult startChildProgram(const std::vector<std::string>& arguments);

} // namespace kavento::shell
