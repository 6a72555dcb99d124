/*
 * Keeps a process-wide map from procedure names to callables and a second map from names to
 * captions. FindProcedure returns the registered callable, or else a closure that runs RunStandIn
 * under the name's caption, or under the name itself when no caption was set. RegisterProcedure
 * with an empty callable removes an entry. RunStandIn builds a small window with a text and a
 * close button and runs it through a WindowController until the user closes it.
 */
#include "app/frame/procedures.h"

#include <map>

#include "app/window/window_controller.h"

namespace tv::app {

namespace {

// Both maps use std::less<> so that find and count with a string_view look up without building a
// std::string.
struct Registry {
    std::map<std::string, Procedure, std::less<>> procedures;
    std::map<std::string, QString, std::less<>> captions;
};

// A function-local static is built on its first use, so the maps exist before any caller touches
// them, whatever the order of static initialization.
Registry& registry() {
    static Registry r;
    return r;
}

// Windows of their own (not inside the frame) among the stand-ins.
bool opensOnItsOwn(std::string_view name) {
    // Only these exact, case-sensitive names get Placement::Own in FindProcedure; every other
    // unregistered name opens as a frame child.
    static const char* const own[] = {"FiltroReporteExistencia", "FiltroReporteKardex", "FiltroReportePorSurtir",
                                      "FiltroReporteValor",      "FiltroArtExcel",      "Cierre",
                                      "LoginAdminstrador",       "ConsultaManual",      "Soporte"};
    for (const char* n : own)
        if (name == n) return true;
    return false;
}

}  // namespace

void RegisterProcedure(std::string_view name, Procedure p) {
    // An empty Procedure deregisters the name; a name that was never registered is left as it is.
    if (!p) {
        if (auto it = registry().procedures.find(name); it != registry().procedures.end())
            registry().procedures.erase(it);
        return;
    }
    // Registering a name again replaces its earlier callable.
    registry().procedures[std::string(name)] = std::move(p);
}

bool IsRegistered(std::string_view name) { return registry().procedures.count(name) != 0; }

std::vector<std::string> RegisteredProcedures() {
    std::vector<std::string> names;
    for (const auto& [name, p] : registry().procedures) names.push_back(name);
    return names;
}

void SetStandInCaption(std::string_view name, const QString& caption) {
    registry().captions[std::string(name)] = caption;
}

Procedure FindProcedure(std::string_view name) {
    auto it = registry().procedures.find(name);
    if (it != registry().procedures.end()) return it->second;
    // Captions are consulted only when no procedure is registered. For example, "Cierre" with no
    // caption set runs a window titled "Cierre" that opens on its own.
    auto c = registry().captions.find(name);
    const QString caption =
        c != registry().captions.end() ? c->second : QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    const std::string n(name);
    // The name is copied into the closure because the string_view may not outlive this call.
    return [n, caption] { RunStandIn(n, caption, !opensOnItsOwn(n)); };
}

void RunStandIn(std::string_view name, const QString& caption, bool frameChild) {
    ui::Window w(caption, QSize(360, 140), frameChild ? ui::Window::Placement::FrameChild : ui::Window::Placement::Own);
    w.add({ui::ControlKind::FixedText, 1, "?STRING1", QStringLiteral("Esta función aún no está disponible."),
           QRect(20, 30, 320, 20)});
    w.add({ui::ControlKind::Button, 2, "?CLOSE", QStringLiteral("Cerrar"), QRect(260, 90, 80, 26)});
    w.at(2).setTip(QStringLiteral("Cierra la ventana"));
    WindowController c(std::string(name), w);
    // Focus starts on the close button, which is also the window's only entry in CloseButtons.
    c.FIRSTFIELD = 2;
    c.CloseButtons = {2};
    RunProcedure(c);
}

}  // namespace tv::app
