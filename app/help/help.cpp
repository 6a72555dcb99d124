/*
 * Builds the two help windows, each a sheet with one tab and a button, and runs each through a
 * WindowController subclass whose OnAccepted reacts to that button. The manual button looks for
 * the manual in the working folder. If it is missing, it calls ProvideManual and then falls back
 * to the built copy, and it hands the file to the desktop opener. The support button opens
 * kSupportAddress and then posts a close to its own window. A failed open is reported in an
 * information box through the ErrorReporter's presenter.
 */
#include "app/help/help.h"

#include <QDir>
#include <QFileInfo>

#include "app/window/window_controller.h"
#include "platform/errors/error_reporter.h"
#include "platform/ui/desktop.h"

namespace tv::app {

namespace {

// Both windows use these control numbers; kButton is the value each controller's OnAccepted
// checks.
enum : int { kSheet = 1, kTab = 2, kText = 3, kButton = 4 };

// Both windows: a sheet with one tab holding their button.
void addSheet(ui::Window& w) {
    w.add({ui::ControlKind::Sheet, kSheet, "?SHEET1", "", QRect(4, 4, 352, 112)});
    // The tab has an empty rectangle and kSheet as its parent; controls added with kTab as their
    // last field go onto it.
    w.add({ui::ControlKind::Tab, kTab, "?TAB1", "", {}, kSheet});
}

void tellUser(const QString& text, const char* caption = "Consulta del manual") {
    MessageBox box;
    box.caption = caption;
    box.text = text.toStdString();
    box.buttons = MessageBox::Buttons::Ok;
    box.icon = MessageBox::Icon::Information;
    // With no presenter set, the message is not shown at all.
    if (MessagePresenter* p = ErrorReporter::instance().presenter()) p->show(box);
}

void openManual() {
    // `file` keeps the relative name for the opener, while `path` is the absolute one used for the
    // checks and the messages, until the fallback sets both to the built path.
    QString file = QString::fromUtf8(kManualFile);
    QString path = QDir::current().absoluteFilePath(file);
    // Deleted since the start: the one the build made takes its place.
    if (!QFileInfo::exists(path)) ProvideManual(QDir::currentPath(), BuiltManualPath());
    // A folder this station may not write to: the built one is read where it is.
    if (!QFileInfo::exists(path) && QFileInfo::exists(BuiltManualPath())) file = path = BuiltManualPath();
    // Reaching this with `path` missing means that neither the working-folder copy nor the built
    // copy exists, so the message shows the working-folder path.
    if (!QFileInfo::exists(path)) {
        tellUser(QStringLiteral("No se encontró el manual del usuario. Debería estar en:\n\n%1")
                     .arg(QDir::toNativeSeparators(path)));
        return;
    }
    // A false return from open means the desktop found no program for the file; the window stays
    // either way.
    if (!ui::desktopOpener().open(file))
        tellUser(QStringLiteral("No hay en este equipo un programa que abra archivos PDF. "
                                "El manual del usuario está en:\n\n%1\n\n"
                                "Ábralo con un lector de PDF, en este equipo o en otro.")
                     .arg(QDir::toNativeSeparators(path)));
}

class ManualController : public WindowController {
public:
    using WindowController::WindowController;
    int OnAccepted(int control) override {
        // The window stays: the manual can be opened again.
        if (control == kButton) openManual();
        // The base handling still runs after the manual is opened.
        return WindowController::OnAccepted(control);
    }
};

class SupportController : public WindowController {
public:
    using WindowController::WindowController;
    int OnAccepted(int control) override {
        if (control == kButton) {
            const QString address = QString::fromUtf8(kSupportAddress);
            // Said before the window closes, so the user has the address.
            if (!ui::desktopOpener().open(address))
                tellUser(QStringLiteral("No hay en este equipo un programa que abra páginas web. "
                                        "La página de soporte técnico está en:\n\n%1\n\n"
                                        "Ábrala con un navegador, en este equipo o en otro.")
                             .arg(address),
                         "Soporte técnico");
            // The close is posted as an event rather than carried out here, so the base OnAccepted
            // below still runs first.
            Win().post(ui::WindowEvent{ui::EventKind::CloseWindow, 0});
        }
        return WindowController::OnAccepted(control);
    }
};

}  // namespace

void ConsultaManual() {
    ui::Window w(QStringLiteral("Consulta del manual"), QSize(360, 124));
    addSheet(w);
    w.add({ui::ControlKind::Button, kButton, "?BUTTON3", QStringLiteral("&Consultar manual del usuario"),
           QRect(60, 30, 220, 30), kTab});
    ManualController c("ConsultaManual", w);
    c.FIRSTFIELD = kButton;
    RunProcedure(c);
}

void Soporte() {
    ui::Window w(QStringLiteral("Soporte técnico"), QSize(360, 124));
    addSheet(w);
    w.add({ui::ControlKind::FixedText, kText, "?STRING1", QStringLiteral("Asegúrese de tener acceso a Internet"),
           QRect(40, 12, 280, 20), kTab});
    w.add({ui::ControlKind::Button, kButton, "?BUTTON3", QStringLiteral("&Solicitar soporte técnico"),
           QRect(60, 44, 220, 30), kTab});
    SupportController c("Soporte", w);
    c.FIRSTFIELD = kButton;
    RunProcedure(c);
}

}  // namespace tv::app
