// SPDX-License-Identifier: GPL-3.0-or-later
// The control needs an application object; everything runs on the offscreen platform unless
// the caller chose another. A message box would wait for a user who is not there: every one
// that a test does not expect is a failure instead.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include "platform/forms/message_box.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    kavento::forms::setMessageBoxHook([](std::u16string_view text, std::u16string_view) {
        ADD_FAILURE() << "unexpected message box: "
                      << QString::fromStdU16String(std::u16string(text)).toStdString();
    });
    return RUN_ALL_TESTS();
}
