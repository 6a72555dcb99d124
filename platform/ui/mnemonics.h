#pragma once
// The "&" keys a window shows on its controls. A window inside the frame
// shares the frame's keyboard with the frame's menus: Alt and a letter that
// both a menu and the window underline would go to the menu, so the key the
// window shows would not do what it shows. The window's own come first.
#include <vector>

#include <QKeyCombination>

class QWidget;
class QTabWidget;

namespace tv::ui {

class Window;

// A control of a window that an "&" key reaches: a button (pressed), a
// prompt (its entry takes the focus) or a tab of a sheet (brought forward).
struct MnemonicTarget {
    QWidget* widget = nullptr;    // the button or prompt; the sheet for a tab
    QTabWidget* sheet = nullptr;  // a tab: its sheet and index
    int tab = -1;
};

// The visible, enabled controls of `w` whose "&" key is `key` (Alt and a
// letter or digit), in the window's control order.
std::vector<MnemonicTarget> mnemonicTargets(const Window& w, QKeyCombination key);

// What the key does to them: the only one is pressed, focused or brought
// forward; of several, the focus goes to the next one after `focused`, as
// keys that name more than one control do.
void activateMnemonic(const std::vector<MnemonicTarget>& targets, const QWidget* focused);

}  // namespace tv::ui
