// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/forms/list_control.h"

class QComboBox;

namespace kavento::forms {

// A drop-down combo box: an edit text and a list of entries the user may pick from.
//
// onChange runs on every change of the edit text, typed (keys, deleting, pasting) or set by
// the program with setText, but not when an entry is picked from the list: that runs onClick.
// Changing the entries never touches the edit text, its caret or its selection, and runs no
// event. The list opens only when the user opens it, and nothing is completed while typing.
class ComboBox : public ListControl {
public:
    ComboBox(Form& form, std::u16string name, Control* container);

    std::u16string_view kindName() const override { return u"ComboBox"; }

    std::u16string text() const;
    // Runs onChange when the text differs from the current one.
    void setText(std::u16string_view text);

    // The entry last picked; -1 once the text was edited or the entries changed.
    int listIndex() const override;
    // Picks an entry as the user would (-1 only forgets the pick): the edit text becomes the
    // entry and onClick runs. CTL_E_INVALIDPROPERTYVALUE for an index outside the list.
    com::HRESULT setListIndex(int index) override;

    QComboBox* comboBox() const;

    std::function<void()> onChange;

protected:
    void applyBackColor(const QColor& color) override;
    bool raisesMouseClick() const override { return false; }
    void changeEntries(const std::function<void()>& change) override;

private:
    // Runs `change` on the entries with the edit text, caret and selection kept as they were
    // and no signal of the box going out.
    template <typename F>
    void keepingEditText(F change);
};

} // namespace kavento::forms
