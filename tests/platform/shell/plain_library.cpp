// SPDX-License-Identifier: GPL-3.0-or-later
// A shared object that is not an in-process server: it has no registration entry points.
extern "C" int kaventoPlainLibraryAnswer() {
    return 42;
}
