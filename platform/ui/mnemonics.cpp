/*
 * Finds which controls of a Window an Alt mnemonic reaches, and carries out the key.
 * mnemonicTargets collects, in control order, reachable buttons, prompts whose buddy is reachable,
 * and enabled visible tabs whose text's mnemonic equals the key. activateMnemonic then presses,
 * focuses or switches to a single target, and cycles the focus among several.
 */
#include "platform/ui/mnemonics.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLabel>
#include <QTabWidget>

#include "platform/ui/window.h"

namespace tv::ui {

namespace {

bool reachable(const QWidget* w) { return w != nullptr && w->isVisible() && w->isEnabled(); }

// QKeySequence::mnemonic gives Alt plus the key that follows an unescaped "&"; an empty result
// means the text has no mnemonic.
bool shows(const QString& text, QKeyCombination key) {
    const QKeySequence m = QKeySequence::mnemonic(text);
    return !m.isEmpty() && m[0] == key;
}

}  // namespace

std::vector<MnemonicTarget> mnemonicTargets(const Window& w, QKeyCombination key) {
    std::vector<MnemonicTarget> out;
    // Only plain Alt qualifies; Alt+Shift or Ctrl+Alt yields no targets.
    if (key.keyboardModifiers() != Qt::AltModifier) return out;
    for (const Control* c : w.controls()) {
        QWidget* widget = c->widget();
        if (widget == nullptr) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
            if (reachable(b) && shows(b->text(), key)) out.push_back({b});
        } else if (auto* l = qobject_cast<QLabel*>(widget)) {
            if (reachable(l) && reachable(l->buddy()) && shows(l->text(), key)) out.push_back({l});
        } else if (auto* sheet = qobject_cast<QTabWidget*>(widget); sheet != nullptr && reachable(sheet)) {
            for (int i = 0; i < sheet->count(); ++i)
                if (sheet->isTabEnabled(i) && sheet->isTabVisible(i) && shows(sheet->tabText(i), key))
                    out.push_back({sheet, sheet, i});
        }
    }
    return out;
}

void activateMnemonic(const std::vector<MnemonicTarget>& targets, const QWidget* focused) {
    if (targets.empty()) return;
    if (targets.size() > 1) {
        std::size_t next = 0;
        // The focus moves to the target after the one that holds it, or whose buddy holds it, and
        // wraps at the end. Example: with three targets and the second focused it goes to the
        // third, and from the third to the first. When none is focused it goes to the first. With
        // several targets no button is clicked.
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const auto* l = qobject_cast<const QLabel*>(targets[i].widget);
            if (targets[i].widget == focused || (l != nullptr && l->buddy() == focused))
                next = (i + 1) % targets.size();
        }
        const MnemonicTarget& t = targets[next];
        QWidget* to = t.widget;
        if (auto* l = qobject_cast<QLabel*>(to)) to = l->buddy();
        if (to != nullptr) to->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    const MnemonicTarget& t = targets.front();
    if (t.sheet != nullptr) {
        t.sheet->setCurrentIndex(t.tab);
    } else if (auto* b = qobject_cast<QAbstractButton*>(t.widget)) {
        if (b->focusPolicy() & Qt::TabFocus) b->setFocus(Qt::ShortcutFocusReason);
        b->animateClick();
    } else if (auto* l = qobject_cast<QLabel*>(t.widget)) {
        l->buddy()->setFocus(Qt::ShortcutFocusReason);
    }
}

}  // namespace tv::ui
