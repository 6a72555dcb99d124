#include "platform/ui/layout_audit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <utility>

#include <gtest/gtest.h>

#include "platform/ui/list_columns.h"
#include "platform/ui/window.h"

namespace tv::ui {
namespace {

bool mentions(const std::vector<QString>& faults, const char* name, const char* what) {
    for (const QString& f : faults)
        if (f.startsWith(QString::fromUtf8(name)) && f.contains(QString::fromUtf8(what))) return true;
    return false;
}

// A prompt too narrow for its text, one lying over the entry beside it and
// a check box cut short are each found; controls on other tabs, or hidden on
// purpose, are not compared with them.
TEST(LayoutAudit, FindsCutAndOverlappingPromptsOnly) {
    Window w(QStringLiteral("Audit"), QSize(400, 260));
    w.add({ControlKind::Prompt, 1, "?SHORT", QStringLiteral("&Descripción larga:"), QRect(8, 10, 30, 20)});
    w.add({ControlKind::Entry, 2, "?A", {}, QRect(120, 10, 100, 22)});
    w.add({ControlKind::Prompt, 3, "?OVER", QStringLiteral("Plazo:"), QRect(8, 40, 90, 20)});
    w.add({ControlKind::Entry, 4, "?B", {}, QRect(80, 40, 100, 22)});
    w.add(
        {ControlKind::CheckBox, 5, "?CHECK", QStringLiteral("Incluir artículos sin existencia"), QRect(8, 70, 40, 20)});
    w.add({ControlKind::Prompt, 6, "?FINE", QStringLiteral("&Nombre:"), QRect(8, 100, 100, 20)});
    w.add({ControlKind::Entry, 7, "?C", {}, QRect(120, 100, 100, 22)});
    w.add({ControlKind::Entry, 8, "?HIDDEN", {}, QRect(8, 100, 100, 22)});
    w.at(8).setHidden(true);
    w.add({ControlKind::Sheet, 10, "?SHEET", {}, QRect(8, 130, 380, 120)});
    w.add({ControlKind::Tab, 11, "?TAB1", QStringLiteral("Uno"), {}, 10});
    w.add({ControlKind::Tab, 12, "?TAB2", QStringLiteral("Dos"), {}, 10});
    w.add({ControlKind::Prompt, 13, "?ONTAB", QStringLiteral("&Clave:"), QRect(8, 10, 80, 20), 11});
    w.add({ControlKind::Entry, 14, "?OTHERTAB", {}, QRect(8, 10, 100, 22), 12});

    const std::vector<QString> faults = layoutFaults(w);
    EXPECT_TRUE(mentions(faults, "?SHORT", "needs")) << "cut short";
    EXPECT_TRUE(mentions(faults, "?OVER", "lies over ?B"));
    EXPECT_TRUE(mentions(faults, "?CHECK", "needs"));
    EXPECT_FALSE(mentions(faults, "?FINE", "")) << "a hidden control is not in the way";
    EXPECT_FALSE(mentions(faults, "?ONTAB", "")) << "another tab's entry is not in the way";
    EXPECT_EQ(faults.size(), 3u);
}

// A list's heading row too low for its headings (a group's line over a
// column's own, or one line) is found, for each heading; the same list
// with room for its headings has no fault.
TEST(LayoutAudit, FindsAListsHeadingsCutVertically) {
    struct Case {
        int headerHeight;  // 0: as tall as it wants
        std::vector<const char*> faults;
    };
    // Opened here on purpose with faults: the tests' own audit stands aside.
    auto audit = setLayoutObserver({});
    const std::vector<Case> cases = {
        {0, {}},
        {12, {"\"Tipo / Clave\": its heading needs", "\"Fecha\": its heading needs"}},
    };
    for (const Case& c : cases) {
        Window w(QStringLiteral("Audit"), QSize(300, 160));
        w.add({ControlKind::List, 1, "?LIST", {}, QRect(8, 8, 280, 140)});
        auto* t = w.at(1).as<QTableWidget>();
        t->setColumnCount(2);
        t->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("Tipo\nClave")));
        t->setHorizontalHeaderItem(1, new QTableWidgetItem(QStringLiteral("Fecha")));
        t->setRowCount(1);
        t->setItem(0, 0, new QTableWidgetItem(QStringLiteral("7")));
        t->setItem(0, 1, new QTableWidgetItem(QStringLiteral("28/12/2024")));
        if (c.headerHeight > 0) t->horizontalHeader()->setMaximumHeight(c.headerHeight);
        w.open();
        QApplication::processEvents();
        const std::vector<QString> faults = layoutFaults(w);
        for (const char* f : c.faults) EXPECT_TRUE(mentions(faults, "?LIST", f)) << f;
        EXPECT_EQ(faults.size(), c.faults.size()) << c.headerHeight;
        w.close();
    }
    setLayoutObserver(std::move(audit));
}

// A list's row cut short: a number column (its heading so marked) shows
// every number whole, however long; a text column its first twelve
// characters, a longer text may be cut.
TEST(LayoutAudit, ANumberColumnShowsEveryNumberWhole) {
    struct Case {
        QString text;
        bool numberColumn;
        bool fault;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("99,999,999,999.99"), true, true},
        {QStringLiteral("99,999,999,999.99"), false, false},  // as a text: past twelve it may be cut
        {QStringLiteral("7"), true, false},
        {QStringLiteral("FERRETERA"), false, true},
        {QStringLiteral("FERRETERA DEL NORTE"), false, false},
    };
    auto audit = setLayoutObserver({});
    for (const Case& c : cases) {
        Window w(QStringLiteral("Audit"), QSize(300, 160));
        w.add({ControlKind::List, 1, "?LIST", {}, QRect(8, 8, 280, 140)});
        auto* t = w.at(1).as<QTableWidget>();
        t->setColumnCount(2);
        auto* heading = new QTableWidgetItem(QStringLiteral("No"));
        if (c.numberColumn) heading->setData(kEveryTextWholeRole, true);
        t->setHorizontalHeaderItem(0, heading);
        t->setHorizontalHeaderItem(1, new QTableWidgetItem(QStringLiteral("Nombre")));
        t->setRowCount(1);
        t->setItem(0, 0, new QTableWidgetItem(c.text));
        t->setItem(0, 1, new QTableWidgetItem(QStringLiteral("ANCLA")));
        w.open();
        t->horizontalHeader()->resizeSection(0, 40);
        QApplication::processEvents();
        EXPECT_EQ(mentions(layoutFaults(w), "?LIST", "needs"), c.fault) << qPrintable(c.text) << " " << c.numberColumn;
        w.close();
    }
    setLayoutObserver(std::move(audit));
}

// A number too wide for its display shrinks into it rather than being cut,
// and takes the display's own font again when it fits; one too wide even at
// half its size is a fault; a text that is not a number is a display's own
// business. A read-only entry shows a number as a display does.
TEST(LayoutAudit, ANumberADisplayShowsIsWholeOrAFault) {
    struct Case {
        QString text;
        bool shrunk;  // shown smaller than the display's font
        bool fault;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("999,999,999.99"), false, false},
        {QStringLiteral("99,999,899,900.00"), true, false},
        {QStringLiteral("-99,999,999,999,999,999,999,999.99"), true, true},
        {QStringLiteral("FERRETERA DEL NORTE SUCURSAL CENTRO"), false, false},
        {QStringLiteral("7.50"), false, false},
    };
    auto audit = setLayoutObserver({});
    // A display, and a read-only entry (the article's stock), alike; an
    // entry the user types in keeps its font and shows where the typing is.
    Window w(QStringLiteral("Audit"), QSize(300, 100));
    w.add({ControlKind::DisplayString, 1, "?TOTAL", {}, QRect(8, 8, 110, 20)});
    w.add({ControlKind::Entry, 2, "?EXISTENCIA", {}, QRect(8, 36, 110, 22)});
    w.add({ControlKind::Entry, 3, "?CANTIDAD", {}, QRect(8, 64, 110, 22)});
    w.at(2).setReadOnly(true);
    w.open();
    for (const auto& [number, name] : {std::pair{1, "?TOTAL"}, std::pair{2, "?EXISTENCIA"}}) {
        QWidget* shown = w.at(number).widget();
        const qreal own = shown->font().pointSizeF();
        for (const Case& c : cases) {
            w.at(number).setText(c.text);
            QApplication::processEvents();
            EXPECT_EQ(shown->font().pointSizeF() < own, c.shrunk) << name << " " << qPrintable(c.text);
            EXPECT_GE(shown->font().pointSizeF(), own / 2) << name << " " << qPrintable(c.text);
            EXPECT_EQ(mentions(layoutFaults(w), name, "needs"), c.fault) << name << " " << qPrintable(c.text);
        }
    }
    // What does not fit even at half its size shows its first digits.
    EXPECT_EQ(w.at(2).as<QLineEdit>()->cursorPosition(), 0);
    const qreal typed = w.at(3).widget()->font().pointSizeF();
    w.at(3).setText(QStringLiteral("99,999,899,900.00"));
    EXPECT_EQ(w.at(3).widget()->font().pointSizeF(), typed);
    w.close();
    setLayoutObserver(std::move(audit));
}

// The observer sees each window as it opens and as it closes, once each.
TEST(LayoutAudit, TheObserverSeesEveryWindowAsItOpensAndCloses) {
    std::vector<QString> seen;
    auto before = setLayoutObserver([&](Window& w) { seen.push_back(w.caption()); });
    {
        Window w(QStringLiteral("Abierta"), QSize(200, 100));
        w.open();
        w.open();
        w.close();
        w.close();
    }
    setLayoutObserver(std::move(before));
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("Abierta"), QStringLiteral("Abierta")}));
}

}  // namespace
}  // namespace tv::ui
