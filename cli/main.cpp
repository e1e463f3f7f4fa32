// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/busq_app.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    // Unties iostreams from C stdio; input comes through std::cin, output through stdio FILE
    // pointers.
    std::ios::sync_with_stdio(false);
    return kavento::cli::busqMain(argc, argv, std::cin, stdout, stderr);
}
