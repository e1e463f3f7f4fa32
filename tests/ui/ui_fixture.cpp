// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ui/ui_fixture.h"

#include <cstdlib>

#include <xcb/xcb.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "platform/com/activation.h"
#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/component_host.h"
#include "platform/forms/list_view.h"
#include "platform/forms/message_box.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/text_box.h"
#include "tests/support/control_registry.h"

namespace kavento::ui::test {

// A function-local static built on the first call and kept for the whole run; recordMessageBoxes
// appends to it and WindowTest::openTheWindow clears it before each window.
std::vector<ShownMessage>& shownMessages() {
    static std::vector<ShownMessage> messages;
    return messages;
}

void recordMessageBoxes() {
    // qs copies the two UTF-16 views into QStrings before the hook returns, so a record never
    // points into the caller's buffers.
    forms::setMessageBoxHook([](std::u16string_view text, std::u16string_view caption) {
        shownMessages().push_back({qs(text), qs(caption)});
    });
}

// Constructing the ControlRegistry may throw std::runtime_error, which the TestRegistry
// constructor turns into problem_.
struct TestRegistry::Folder {
    kavento::test::ControlRegistry registry{"kavento-ui"};
};

TestRegistry::TestRegistry() {
    // When the folder cannot be made, ok_ stays false and folder_ stays null, so folder(), file()
    // and use() with an empty path must not be called unless ok() holds; main checks ok() before
    // any test runs.
    try {
        folder_ = std::make_unique<Folder>();
    } catch (const std::runtime_error& e) {
        problem_ = QString::fromStdString(e.what());
        return;
    }
    // Registration runs only once the folder exists; any non-zero exit code counts as failure, and
    // the tool's output is decoded in the local 8-bit encoding for the message.
    const kavento::test::ProgramRun run = kavento::test::ControlRegistry::registerControl();
    ok_ = run.exitCode == 0;
    if (!ok_)
        problem_ = QStringLiteral("regsvr failed: ") + QString::fromLocal8Bit(run.out);
}

TestRegistry::~TestRegistry() = default;

QString TestRegistry::folder() const {
    return QString::fromStdString(folder_->registry.folder().string());
}

QString TestRegistry::file() const {
    return QString::fromStdString(folder_->registry.file().string());
}

void TestRegistry::use(const QString& file) {
    // An empty path goes back to this run's own registry file; any other path is passed on as it
    // stands.
    kavento::test::ControlRegistry::use((file.isEmpty() ? this->file() : file).toStdString());
}

TestRegistry& testRegistry() {
    // Built once, on the first call; a failed set-up is not retried by later calls.
    static TestRegistry registry;
    return registry;
}

QRect screenFrame(const QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Only the xcb platform with an X11 native interface reaches the X server; offscreen, the
    // default in main, gets the widget's own geometry.
    xcb_connection_t* connection = QGuiApplication::platformName() == QLatin1String("xcb") && x11
                                       ? x11->connection()
                                       : nullptr;
    if (!connection)
        return window->geometry();
    // The window's ancestor just below the root is the frame (or the window itself).
    auto id = static_cast<xcb_window_t>(window->winId());
    // Walks up the window tree until the parent is the root, so id ends as the root's direct
    // child: the window manager's frame, or the window itself when it was not reparented. A failed
    // reply stops the walk at the last window reached.
    while (true) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr);
        if (!tree)
            break;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            break;
        id = parent;
    }
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry)
        return window->frameGeometry();
    // X reports the size without the border, so the border is added on both sides: a width of 800
    // with a border of 1 gives 802. x and y are relative to the parent, here the root, and so are
    // screen coordinates.
    const QRect frame(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                      geometry->height + 2 * geometry->border_width);
    std::free(geometry);
    return frame;
}

std::unique_ptr<MainWindow> openWindow() {
    std::string error;
    // create reports failure through error and a null pointer; the caller gets null after the
    // warning.
    std::unique_ptr<MainWindow> window = MainWindow::create(error);
    if (!window) {
        qWarning("the main window could not be made: %s", error.c_str());
        return nullptr;
    }
    window->show();
    QWidget* top = window->form().window();
    top->activateWindow();
    // A window that is not exposed in time is still returned, with only a warning; processEvents
    // then delivers the events still queued from showing it.
    if (!QTest::qWaitForWindowExposed(top))
        qWarning("the main window was not exposed");
    QApplication::processEvents();
    return window;
}

QString qs(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

// Only visible direct children of HeadTitle1's surface, sorted by y for top-to-bottom order;
// std::sort is not stable, so buttons at the same y come in no fixed order.
std::vector<QPushButton*> titleButtons(const MainWindow& window) {
    const QList<QPushButton*> children =
        window.controls().HeadTitle1->surface()->findChildren<QPushButton*>(
            Qt::FindDirectChildrenOnly);
    std::vector<QPushButton*> buttons(children.begin(), children.end());
    std::erase_if(buttons, [](QPushButton* b) { return b->isHidden(); });
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton* a, QPushButton* b) { return a->y() < b->y(); });
    return buttons;
}

} // namespace

QStringList titleCaptions(const MainWindow& window) {
    QStringList out;
    for (QPushButton* b : titleButtons(window))
        out << b->text();
    return out;
}

QString openPanel(const MainWindow& window) {
    const Form1Controls& c = window.controls();
    QStringList open;
    // A panel counts only when its own flag and the widget's effective visibility (which also
    // needs its ancestors shown) both hold; none or two or more give an empty string.
    for (const forms::PictureBox* panel : {c.Picture1, c.Picture2, c.Picture3}) {
        if (panel->visible() && panel->widget()->isVisible())
            open << qs(panel->name());
    }
    return open.size() == 1 ? open.front() : QString();
}

void clickTitle(MainWindow& window, const QString& caption) {
    for (QPushButton* b : titleButtons(window)) {
        if (b->text() == caption) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    }
    // QFAIL returns from this helper only; the calling test function goes on unless it checks
    // QTest::currentTestFailed().
    QFAIL(qPrintable(QStringLiteral("no title ") + caption));
}

namespace {

void typeIntoEdit(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // An existing text is removed by select-all and Backspace, as a user would; an empty edit
    // needs no clearing.
    if (!edit->text().isEmpty()) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    // One key per character, with its text: QTest::keyClicks knows only Latin-1 keys.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

void typeInto(forms::ComboBox& box, const QString& text) {
    typeIntoEdit(box.comboBox()->lineEdit(), text);
}

void typeInto(forms::TextBox& box, const QString& text) {
    typeIntoEdit(box.lineEdit(), text);
}

void press(forms::CommandButton& button) {
    QTest::mouseClick(button.button(), Qt::LeftButton);
}

void clickRow(MainWindow& window, int row) {
    forms::ListView& view = *window.controls().View1;
    QTreeView* tree = view.view();
    const QModelIndex index = view.model()->index(row, 0);
    // visualRect of a row outside the viewport lies off the visible area, so the row is scrolled
    // in before its centre is clicked.
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

void clickBelowRows(MainWindow& window) {
    QTreeView* tree = window.controls().View1->view();
    const QRect area = tree->viewport()->rect();
    // bottomLeft() is (0, h-1); adding (5, -3) keeps the point inside the viewport, e.g. (5, 196)
    // for a height of 200. It lies below the rows only when they do not fill the viewport.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, area.bottomLeft() + QPoint(5, -3));
}

QStringList rowTexts(const MainWindow& window) {
    QStringList out;
    const forms::ListView& view = *window.controls().View1;
    for (int i = 0; i < view.rowCount(); ++i)
        out << qs(view.rowText(i));
    return out;
}

QString subItem(const MainWindow& window, int row) {
    // Column 1, the row's first sub-item.
    return qs(window.controls().View1->subItemText(row, 1));
}

QStringList boxEntries(const forms::ComboBox& box) {
    return box.items();
}

} // namespace kavento::ui::test
