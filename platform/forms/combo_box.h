#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <QStringList>

#include "platform/forms/control.h"

class QComboBox;
class QStringListModel;

namespace kavento::forms {

// A drop-down combo box: an edit text and a list of entries the user may pick from.
//
// onChange runs on every change of the edit text, typed (keys, deleting, pasting) or set by
// the program with setText, but not when an entry is picked from the list: that runs onClick.
// Changing the entries never touches the edit text, its caret or its selection, and runs no
// event. The list opens only when the user opens it, and nothing is completed while typing.
// The entries are a flat string model, so thousands of them are replaced in one step.
class ComboBox : public Control {
public:
    ComboBox(Form& form, std::u16string name, Control* container);

    std::u16string_view kindName() const override { return u"ComboBox"; }

    std::u16string text() const;
    // Runs onChange when the text differs from the current one.
    void setText(std::u16string_view text);

    int itemCount() const;
    // Empty for an index outside the list.
    std::u16string item(int index) const;
    QStringList items() const;
    void addItem(std::u16string_view text);
    // CTL_E_INVALIDPROPERTYVALUE for an index outside 0 to itemCount().
    com::HRESULT insertItem(int index, std::u16string_view text);
    // CTL_E_INVALIDPROPERTYVALUE for an index outside the list.
    com::HRESULT removeItem(int index);
    void clear();
    // Replaces all entries at once.
    void setItems(std::span<const std::u16string> items);
    void setItems(const QStringList& items);

    // The entry last picked; -1 once the text was edited or the entries changed.
    int listIndex() const;
    // Picks an entry as the user would (-1 only forgets the pick): the edit text becomes the
    // entry and onClick runs. CTL_E_INVALIDPROPERTYVALUE for an index outside the list.
    com::HRESULT setListIndex(int index);

    QComboBox* comboBox() const;
    QStringListModel* model() const { return model_; }

    std::function<void()> onChange;

protected:
    void applyBackColor(const QColor& color) override;
    bool raisesMouseClick() const override { return false; }

private:
    // Runs `change` on the entries with the edit text, caret and selection kept as they were
    // and no signal of the box going out.
    template <typename F>
    void keepingEditText(F change);

    QStringListModel* model_ = nullptr;
};

} // namespace kavento::forms
