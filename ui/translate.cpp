// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/translate.h"

#include <QCoreApplication>

namespace kavento::ui {

// The text comes from QCoreApplication::translate; n of zero or more selects a plural form. It is
// returned as UTF-16 for the forms.
std::u16string translate(const char* context, const char* source, const char* disambiguation,
                         int n) {
    return QCoreApplication::translate(context, source, disambiguation, n).toStdU16String();
}

} // namespace kavento::ui
