// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "platform/com/late_binding.h"
#include "platform/forms/combo_box.h"
#include "platform/forms/form.h"

using namespace kavento::forms;
using namespace kavento::com;

namespace {

class Combo : public ::testing::Test {
protected:
    Combo()
        : form(u"Form1")
        , box(form.add<ComboBox>(u"cmbStart")) {
        // In twips at 15 per pixel this places the box at 8,32 with a size of 105 by 20 pixels.
        box.move(120, 480, 1575, 300);
        form.setClientSize(3000, 2000);
        form.show();
        // The handler reads the box text while it runs, so each recorded entry is the text just
        // after that change.
        box.onChange = [this] { changes.push_back(box.text()); };
        box.onClick = [this] { ++picks; };
    }

    QLineEdit* edit() const { return box.comboBox()->lineEdit(); }
    // Types text key by key, as an input method delivers Chinese characters.
    void type(const QString& text) {
        // Each character goes as its own key event with no key code, only text, so every character
        // makes its own text change and its own Change run.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Builds n entries of "站" plus a letter that cycles A to Z, so past 26 entries the names
    // repeat; for example, i = 27 gives "站B" again.
    static std::vector<std::u16string> names(int n) {
        std::vector<std::u16string> v;
        for (int i = 0; i < n; ++i)
            v.push_back(u"站" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
        return v;
    }

    Form form;
    ComboBox& box;
    std::vector<std::u16string> changes;
    int picks = 0;
};

// Two typed characters and a Backspace give three Change runs, each seeing the text after that
// keystroke.
TEST_F(Combo, ChangeRunsOnEveryTypedChangeAndOnTextFromCode) {
    edit()->setFocus();
    type(QString::fromUtf8("天河"));
    QTest::keyClick(edit(), Qt::Key_Backspace);
    EXPECT_EQ(changes, (std::vector<std::u16string>{u"天", u"天河", u"天"}));

    changes.clear();
    box.setText(u"起点");
    // Setting the same text a second time is no change and runs nothing.
    box.setText(u"起点");
    // Setting Text late-bound through the dispatch object counts as a real change too.
    ASSERT_EQ(putProperty(box.dispatch().get(), u"Text", Variant(u"")), S_OK);
    EXPECT_EQ(changes, (std::vector<std::u16string>{u"起点", u""}))
        << "once per real change, inside the setter";
    // Neither typing nor setting the text from code counts as a pick.
    EXPECT_EQ(picks, 0);
}

TEST_F(Combo, ReplacingTheEntriesKeepsTheEditTextCaretAndSelectionAndRunsNothing) {
    edit()->setFocus();
    QTest::keyClicks(edit(), QStringLiteral("abcd"));
    // A start of 3 with length -2 selects backwards to position 1, leaving the caret before "b".
    edit()->setSelection(3, -2); // "bc" selected, caret before "b"
    changes.clear();

    // 1517 entries, many of them duplicates; repeated names are accepted as they are.
    box.setItems(names(1517));
    EXPECT_EQ(box.itemCount(), 1517);
    // An empty entry is added and then the first entry is removed, to check that both leave the
    // edit untouched.
    box.addItem(u"");
    ASSERT_EQ(box.removeItem(0), S_OK);
    // As the completion empties the list: one by one from the end.
    while (box.itemCount() > 0)
        ASSERT_EQ(box.removeItem(box.itemCount() - 1), S_OK);
    box.setItems(names(3));
    box.clear();
    box.setItems(names(3));

    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(box.text(), u"abcd");
    EXPECT_EQ(edit()->selectedText(), QStringLiteral("bc"));
    EXPECT_EQ(edit()->cursorPosition(), 1);
    EXPECT_EQ(box.listIndex(), -1) << "no entry is current until one is picked";
    EXPECT_FALSE(box.comboBox()->view()->isVisible()) << "the list never opens by itself";
}

TEST_F(Combo, PickingAnEntryTakesItsTextAndRunsClickNotChange) {
    box.setItems(std::vector<std::u16string>{u"天河北路", u"天河路口", u"天河东路"});
    box.setText(u"天河");
    changes.clear();

    // By the mouse, in the opened list.
    box.comboBox()->showPopup();
    QAbstractItemView* view = box.comboBox()->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QRect row = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(box.text(), u"天河路口");
    EXPECT_EQ(box.listIndex(), 1);

    // By the program.
    ASSERT_EQ(box.setListIndex(2), S_OK);
    EXPECT_EQ(box.text(), u"天河东路");
    // With three entries, index 3 is past the end and is refused.
    EXPECT_EQ(box.setListIndex(3), CTL_E_INVALIDPROPERTYVALUE);

    EXPECT_TRUE(changes.empty());
    // One pick by mouse and one by setListIndex(2); the refused index does not count.
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(box.itemCount(), 3) << "picking leaves the list as it was";

    // Typing again forgets the pick, without touching the text.
    edit()->setFocus();
    // Moves the caret to the end without selecting, so the typed key appends instead of replacing
    // a selection.
    edit()->end(false);
    QTest::keyClick(edit(), Qt::Key_X);
    EXPECT_EQ(changes, (std::vector<std::u16string>{u"天河东路x"}));
    EXPECT_EQ(box.listIndex(), -1);
}

TEST_F(Combo, NothingIsCompletedOrAddedByTheBox) {
    box.setItems(std::vector<std::u16string>{u"天河北路"});
    edit()->setFocus();
    // Although "天" begins the only entry, the edit keeps just the typed character.
    type(QString::fromUtf8("天"));
    EXPECT_EQ(box.text(), u"天");
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(box.itemCount(), 1) << "Enter does not add the typed text";
    EXPECT_EQ(box.text(), u"天");
}

} // namespace
