#pragma once
// What the tests of every list window share: a database with a record in
// every table, and every list procedure the program registers opened in
// turn, as the frame opens it (found by name, so a list added later is
// opened too).
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "app/frame/procedures.h"
#include "app/globals.h"
#include "app/registered_modules.h"
#include "data/thread_table_set.h"
#include "platform/storage/storage.h"
#include "platform/threads/logical_thread.h"
#include "platform/types/date.h"
#include "platform/ui/window.h"
#include "tests/catalog/catalogue_fixture.h"
#include "tests/support/fiber_helpers.h"

namespace tv::app {

using data::TableId;
using test::onThread;
using test::runFor;
using test::settle;

// What a user typically keys into a text field: twelve capitals (all of a
// shorter field), so every text column must show that much.
constexpr const char* kTypedText = "TORNILLO HEXAGONAL";
constexpr int kTypedLength = 12;

// One record in every table, every number 1 (so every code links to the
// record of its table: a line to its document, an article to its unit),
// every date the same day, every text the typed text. With `widest`, every
// number is the largest its field holds instead (999,999,999.99 for 11
// digits with 2 places, 99999999999 for an article number or a folio,
// 2147483647 for an id or a code): a code then links only to a code of its
// own kind.
inline void seedEveryTable(bool widest = false) {
    onThread([widest] {
        for (int t = 0; t < data::kTableCount; ++t) {
            const auto id = static_cast<TableId>(t);
            const data::TableDecl& d = data::decl(id);
            if (d.threadPrivate || d.aliasOf.has_value()) continue;
            data::TableGateway& g = data::tables().gateway(id);
            if (widest) {
                ASSERT_EQ(g.UseOnDemand(), data::kDone) << d.label;
                g.BUFFER.clear();
            } else {
                ASSERT_EQ(g.PrepareNewRecord(), data::kDone) << d.label;
            }
            for (int f = 0; f < d.layout->fieldCount(); ++f) {
                const FieldSpec& s = d.layout->field(f);
                switch (s.type) {
                case FieldType::String:
                    g.BUFFER.set(f, Value(std::string(kTypedText).substr(0, std::min(s.size, kTypedLength))));
                    break;
                case FieldType::Memo: break;
                case FieldType::Date: g.BUFFER.set(f, Value(static_cast<long long>(dateFromYmd(2024, 12, 28)))); break;
                default: g.BUFFER.set(f, widest ? Value(largestHeld(s)) : Value(1)); break;
                }
            }
            // The numbered keys too (an id, a code) at the largest their
            // fields hold: stored as given.
            if (widest)
                ASSERT_TRUE(g.file()->insert(g.BUFFER, storage::Table::Numbering::Keep).ok()) << d.label;
            else
                ASSERT_EQ(g.InsertRecord(), data::kDone) << d.label;
        }
    });
}

inline bool isListWindowProcedure(const std::string& name) {
    // Forms are reached through their lists; reports print rather than show.
    for (const char* other : {"Update", "Impresion", "Imprimir", "Reporte"})
        if (name.rfind(other, 0) == 0) return false;
    return true;
}

class EveryListWindow : public catalog::test_support::CatalogueFixture {
protected:
    void SetUp() override {
        CatalogueFixture::SetUp();
        RegisterModuleProcedures();
    }

    // Runs `check` on the window of every list procedure, then closes it;
    // gives back the names of those that showed a list.
    std::vector<std::string> forEachListWindow(
        const std::function<void(threads::ThreadNo, ui::Window&, const std::string&)>& check) {
        std::vector<std::string> opened;
        for (const std::string& name : RegisteredProcedures()) {
            if (!isListWindowProcedure(name)) continue;
            bool done = false;
            const threads::ThreadNo thread = threads::start(
                [&] {
                    FindProcedure(name)();
                    done = true;
                },
                512 * 1024);
            if (opening) opening(thread);
            if (ui::Window* w = formOn(thread, nullptr)) {
                const bool hasList = std::any_of(w->controls().begin(), w->controls().end(),
                                                 [](const ui::Control* c) { return c->as<QTableView>() != nullptr; });
                if (hasList) {
                    opened.push_back(name);
                    check(thread, *w, name);
                }
                if (ui::Window* top = ui::Window::topOf(thread)) top->post({ui::EventKind::CloseWindow, 0});
            }
            EXPECT_TRUE(runFor([&] { return done; })) << name << " did not close";
            globals().RunningProcedures.clear();
        }
        return opened;
    }

    // Runs `check` on the window each "&Ver" of the list window opens (named
    // "<list> viewing"), then closes it.
    void forEachViewed(threads::ThreadNo thread, ui::Window& list, const std::string& name,
                       const std::function<void(ui::Window&, const std::string&)>& check) {
        for (const ui::Control* c : list.controls()) {
            auto* b = c->as<QPushButton>();
            if (b == nullptr || c->text() != QStringLiteral("&Ver") || c->hidden() || c->disabled()) continue;
            QTest::mouseClick(b, Qt::LeftButton);
            ui::Window* form = formOn(thread, &list);
            ASSERT_NE(form, nullptr) << name << ": \"&Ver\" opened nothing";
            check(*form, name + " viewing");
            form->post({ui::EventKind::CloseWindow, 0});
            ASSERT_EQ(formOn(thread, form), &list) << name;
        }
    }

    // Runs on the main stack as each list procedure has been started, before
    // its window is waited for (what the station meets while it opens).
    std::function<void(threads::ThreadNo)> opening;
};

}  // namespace tv::app
