// What the manual says of a count once it is applied, against the count
// list driven as a user drives it (offscreen, real widgets): applied from
// "Actualizar el inventario", the count is still offered for "Cambiar" and
// "Borrar", both work, and neither takes back the stock it set.
#include <regex>

#include <QTest>

#include "movements/counts/count_controls.h"
#include "movements/counts/counts.h"
#include "platform/types/date.h"
#include "tests/docs/manual_text.h"
#include "tests/movements/counts/count_fixture.h"
#include "tests/movements/support/document_ui.h"
#include "tests/movements/support/harness.h"

namespace tv::docs::test {
namespace {

using data::TableId;
using movements::counts::BrowseFisico;
using movements::test::D;
namespace L = movements::counts::list_ui;
namespace F = movements::counts::form_ui;
namespace A = movements::counts::adjust_ui;

// What the chapter on counts says of changing or deleting a count that has
// been applied: sentences that limit it to counts not applied yet, and
// sentences that allow it afterwards.
struct CountClaims {
    std::vector<std::string> limits, allows;
};

CountClaims ClaimsOnAppliedCounts() {
    const std::string section = Section(ManualChapter("05-ordenes-inventario.md").text, "Inventario físico");
    const std::regex aCount("\\bconteos?\\b");
    const std::regex changed("\\b(cambiar|borrar|cambia|borra|cambiarse|borrarse)\\b");
    const std::regex limited(
        "mientras no (se )?(aplique|haya aplicado)|antes de aplicarlo|una vez aplicad|"
        "ya no se puede|no se puede (cambiar|borrar)");
    const std::regex afterwards("despu(é|e)s de aplicarlo|ya aplicado|aunque (ya )?se haya aplicado");
    CountClaims c;
    for (const std::string& s : Sentences(section)) {
        const std::string l = Lower(s);
        if (!std::regex_search(l, aCount) || !std::regex_search(l, changed)) continue;
        if (std::regex_search(l, limited)) c.limits.push_back(s);
        if (std::regex_search(l, afterwards)) c.allows.push_back(s);
    }
    return c;
}

class ManualCounts : public movements::test::DocumentUi {
protected:
    void SetUp() override {
        DocumentUi::SetUp();
        insertRows(TableId::Unidades, {{{"UNI:UM", Value("PIEZA")}}});
        insertRows(TableId::Articulo, {{{"ART:NoArt", Value(10)},
                                        {"ART:Descripcion", Value("TORNILLO 1/4")},
                                        {"ART:UM", Value(1)},
                                        {"ART:ExistenciaAnterior", Value(4)}}});
        tv::test::onThread([] {
            movements::counts::test::StoreCount(data::tables(), {.id = 1,
                                                                 .date = dateFromYmd(2025, 3, 17),
                                                                 .description = "CONTEO DE MARZO",
                                                                 .lines = {{10, D(950), "ANAQUEL 1"}}});
        });
    }
    void backToList() {
        ASSERT_TRUE(tv::test::runFor([&] { return ui::Window::topOf(thread_) == list_; }));
        tv::test::settle();
    }
};

TEST_F(ManualCounts, AnAppliedCountIsStillOfferedForChangeAndDeleteAsTheManualSays) {
    start(BrowseFisico);
    ASSERT_EQ(lines(list_, L::kCountsList)->rowCount(), 1);
    click(list_, L::kAdjust);
    ui::Window* a = form();
    ASSERT_NE(a, nullptr);
    click(a, A::kOk);
    backToList();
    ASSERT_EQ(articleField(10, "ART:Entradas"), D(550)) << "the count was applied: 4 on hand, 9.50 counted";
    ASSERT_EQ(count(TableId::Kardex), 1);

    // The applied count, selected, is offered for both.
    const bool offered = enabled(L::kChange) && enabled(L::kDelete);
    EXPECT_TRUE(offered);
    bool changed = false, deleted = false;
    if (offered) {
        click(list_, L::kChange);
        ui::Window* f = form();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->caption(), QStringLiteral("Modificaciones"));
        enter(f, F::kDescripcion, QStringLiteral("CONTEO CORREGIDO"));
        click(f, F::kOk);
        backToList();
        changed = stored(TableId::Fisico, "FIS:Descripcion") == std::vector<std::string>{"1 CONTEO CORREGIDO"};

        presenter.answer(Answer::Yes);
        click(list_, L::kDelete);
        EXPECT_TRUE(tv::test::runFor([&] { return presenter.count() > 0; })) << "the delete is asked first";
        backToList();
        deleted = count(TableId::Fisico) == 0 && count(TableId::DetFisico) == 0;
    }
    EXPECT_TRUE(changed);
    EXPECT_TRUE(deleted);
    // Neither took the adjustment back.
    EXPECT_EQ(articleField(10, "ART:Entradas"), D(550));
    EXPECT_EQ(count(TableId::Kardex), 1);
    closeList();

    // The manual says what the list does: no limit to counts not applied
    // yet, and that an applied count can still be changed and deleted.
    const CountClaims claims = ClaimsOnAppliedCounts();
    const bool open = offered && changed && deleted;
    for (const std::string& s : open ? claims.limits : claims.allows)
        ADD_FAILURE() << (open ? "an applied count can still be changed and deleted, but the manual says: "
                               : "an applied count can no longer be changed or deleted, but the manual says: ")
                      << s;
    EXPECT_FALSE((open ? claims.allows : claims.limits).empty())
        << "the manual does not say whether an applied count can still be changed and deleted";
}

}  // namespace
}  // namespace tv::docs::test
