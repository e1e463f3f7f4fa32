// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"

using namespace kavento::forms;

namespace {

TEST(MessageBox, TheHookGetsTextAndCaptionWithoutAModalLoop) {
    std::vector<std::pair<std::u16string, std::u16string>> seen;
    {
        // While this hook is in place, messageBox hands its text and caption to the hook instead
        // of opening a dialog.
        ScopedMessageBoxHook hook([&](std::u16string_view text, std::u16string_view caption) {
            seen.emplace_back(text, caption);
        });
        messageBox(u"请输入班线编号！", u"BUS");
        {
            // The inner hook takes over for its own scope and swallows the message; the outer hook
            // is back after it ends.
            ScopedMessageBoxHook inner([](std::u16string_view, std::u16string_view) {});
            messageBox(u"swallowed", u"BUS");
        }
        // Markup is passed to the hook unchanged.
        messageBox(u"<b>不是</b>", u"BUS");
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::u16string, std::u16string>>{
                        {u"请输入班线编号！", u"BUS"}, {u"<b>不是</b>", u"BUS"}}));
    // Setting an empty hook returns false here, showing that no hook is left once both scopes have
    // ended.
    EXPECT_FALSE(setMessageBoxHook({})) << "the scoped hooks are gone again";
}

// Enter presses a button that has the focus, as Space does.
TEST(CommandButton, EnterAndSpacePressTheFocusedButton) {
    Form form(u"Form1");
    auto& button = form.add<CommandButton>(u"cmdLine");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    QTest::keyClick(button.button(), Qt::Key_Return);
    // Keypad Enter carries the keypad modifier and still counts as a press, as Return and Space
    // do.
    QTest::keyClick(button.button(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(button.button(), Qt::Key_Space);
    EXPECT_EQ(clicks, 3);
    // With a modifier it is no press.
    QTest::keyClick(button.button(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 3);
}

TEST(Menus, CtrlShortcutsRunTheItemsClick) {
    Form form(u"Form1");
    Menu& file = form.addMenu(u"filemu", u"文件（F）");
    // Each item gets a Ctrl shortcut; citychenge has no onClick handler, so its shortcut runs
    // nothing.
    MenuItem& escape = file.addItem(u"escapemu", u"退出", QKeySequence(Qt::CTRL | Qt::Key_E));
    MenuItem& city = file.addItem(u"citychenge", u"改变成市", QKeySequence(Qt::CTRL | Qt::Key_T));
    Menu& help = form.addMenu(u"helpmu", u"帮助（H）");
    MenuItem& about = help.addItem(u"aboutmu", u"关于", QKeySequence(Qt::CTRL | Qt::Key_A));
    int escapes = 0, abouts = 0;
    escape.onClick = [&] { ++escapes; };
    about.onClick = [&] { ++abouts; };
    form.setClientSize(3000, 3000);
    form.show();
    form.window()->activateWindow();
    // The keys are sent only once the window is active, so the window's shortcuts can reach its
    // menu items.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));

    QTest::keyClick(form.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form.window(), Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(form.window(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(city.caption(), u"改变成市");
    // Menu items are found by name regardless of case.
    EXPECT_EQ(form.menuItem(u"ABOUTMU"), &about);
    EXPECT_EQ(form.menu(u"helpmu")->caption(), u"帮助（H）");
}

} // namespace
