// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "ui/main_window.h"

namespace kavento::forms {
class ComboBox;
class CommandButton;
class TextBox;
} // namespace kavento::forms

namespace kavento::ui::test {

// A message box the window showed (the test hook stands in for the modal box).
struct ShownMessage {
    QString text;
    QString caption;
};
std::vector<ShownMessage>& shownMessages();
// Routes message boxes into shownMessages(); set once by the test program.
void recordMessageBoxes();

// A registry file of its own in a temporary folder (KAVENTO_REGISTRY), with the control library
// registered by the real regsvr, for the whole test run.
class TestRegistry {
public:
    TestRegistry();
    ~TestRegistry();
    bool ok() const { return ok_; }
    const QString& problem() const { return problem_; }
    QString folder() const;
    QString file() const;
    // Points the program at another registry file for a while (null: back to the test's).
    void use(const QString& file);

private:
    bool ok_ = false;
    QString problem_;
    struct Folder;
    std::unique_ptr<Folder> folder_;
};
TestRegistry& testRegistry();

// The window with the frame the window manager really put round it, in pixels on the screen,
// asked of the X server itself (the toolkit may know the frame late); on a platform without
// a window manager, the window alone.
QRect screenFrame(const QWidget* window);

// Makes, loads and shows the main window as the program does, and waits until it is exposed.
std::unique_ptr<MainWindow> openWindow();

// The base of the window's test classes: the main window their test functions work on.
class WindowTest : public QObject {
protected:
    // Opens the window afresh, with no message left from before; false when it cannot be made.
    bool openTheWindow() {
        shownMessages().clear();
        w = openWindow();
        return w != nullptr;
    }
    const Form1Controls& c() const { return w->controls(); }
    QWidget* top() const { return w->form().window(); }

    std::unique_ptr<MainWindow> w;
};

// What the user sees and does.
QString qs(std::u16string_view text);
// The titles of the tab header from top to bottom.
QStringList titleCaptions(const MainWindow& window);
// The query panel the tab header shows; empty when none or several are shown.
QString openPanel(const MainWindow& window);
void clickTitle(MainWindow& window, const QString& caption);
// Replaces a box's text by typing, as the user would: select all, then the keys.
void typeInto(forms::ComboBox& box, const QString& text);
void typeInto(forms::TextBox& box, const QString& text);
void press(forms::CommandButton& button);
// A left click on row `row` of View1 (scrolled into view first), or below the last row.
void clickRow(MainWindow& window, int row);
void clickBelowRows(MainWindow& window);
QStringList rowTexts(const MainWindow& window);
QString subItem(const MainWindow& window, int row);
QStringList boxEntries(const forms::ComboBox& box);

} // namespace kavento::ui::test
