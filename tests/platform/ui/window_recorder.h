#pragma once
// A window on its own logical thread whose event loop records what it gets,
// and the small helpers the window tests share.
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/threads/logical_thread.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window.h"
#include "tests/support/fiber_helpers.h"

namespace tv::ui {

// A window on its own logical thread whose event loop records what it gets.
// The test drives it from the main stack with real key presses and clicks.
struct Recorder {
    std::unique_ptr<Window> window;
    std::vector<WindowEvent> events;
    std::function<void(Window&)> build;
    std::function<void(Window&, const WindowEvent&)> onEvent;
    QSize size{300, 200};
    bool designedIsSmallest = false;  // as a window with a resizer makes it
    threads::ThreadNo thread = 0;
    bool stop = false;
    bool done = false;

    void start(Window::Placement placement = Window::Placement::Own) {
        thread = threads::start(
            [this, placement] {
                window = std::make_unique<Window>(QStringLiteral("Prueba"), size, placement);
                if (build) build(*window);
                window->open();
                if (designedIsSmallest) window->setMinimumSize(size);
                while (!stop) {
                    WindowEvent e = window->nextEvent();
                    events.push_back(e);
                    if (onEvent) onEvent(*window, e);
                    if (e.kind == EventKind::CloseWindow) break;
                }
                window->close();
                done = true;
            },
            0);
        EXPECT_TRUE(test::runFor([this] { return window != nullptr && window->isOpen(); }));
    }
    static constexpr int kAny = std::numeric_limits<int>::min();
    int count(EventKind k, int control = kAny) const {
        int n = 0;
        for (const auto& e : events)
            if (e.kind == k && (control == kAny || e.control == control)) ++n;
        return n;
    }
    void finish() {
        if (done || window == nullptr) return;
        stop = true;
        window->post({EventKind::User, 0});
        EXPECT_TRUE(test::runFor([this] { return done; }));
    }
    ~Recorder() {
        finish();
        window.reset();
    }
};

inline void addEntryForm(Window& w) {
    w.add({ControlKind::Prompt, 1, "?PROMPT1", "Nombre:", QRect(10, 10, 60, 20)});
    w.add({ControlKind::Entry, 2, "?NAME", "", QRect(80, 10, 120, 22)});
    w.add({ControlKind::Entry, 3, "?CITY", "", QRect(80, 40, 120, 22)});
    w.add({ControlKind::Button, 4, "?OK", "Aceptar", QRect(80, 80, 80, 26)});
}

inline void activate(Window& w) {
    w.topWidget()->activateWindow();
    QApplication::setActiveWindow(w.topWidget()->window());
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.topWidget()->window()));
}

// The message box now shown, on the screen (nullptr when none comes).
inline QMessageBox* waitForBox() {
    QMessageBox* found = nullptr;
    test::runFor([&] {
        for (QWidget* d : openDialogs())
            if (auto* mb = qobject_cast<QMessageBox*>(d); mb != nullptr && mb->isVisible()) found = mb;
        return found != nullptr;
    });
    if (found != nullptr) EXPECT_TRUE(QTest::qWaitForWindowExposed(found));
    return found;
}

inline QAbstractButton* buttonNamed(QMessageBox* mb, const QString& text) {
    for (QAbstractButton* b : mb->buttons())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace tv::ui
