// The document printout template: one document's lines through the view,
// the preview with its settings, the writers' options, message 25, and one
// run per procedure.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/globals.h"
#include "app/printout/document_printout.h"
#include "app/window/running_procedures.h"
#include "data/thread_table_set.h"
#include "platform/errors/scripted_presenter.h"
#include "platform/ini/ini_store.h"
#include "platform/report/layout.h"
#include "platform/report/report_run_controller.h"
#include "platform/report/text_writer.h"
#include "platform/storage/storage.h"
#include "platform/threads/thread_state.h"
#include "tests/app/printout/printout_driver.h"
#include "tests/support/fiber_helpers.h"
#include "tests/support/scratch_dir.h"

namespace tv::app {
namespace {

using data::TableId;
using report::Item;

// Fixture for the printout tests. Each test gets its own scratch folder holding the database and
// the INI store, and a scripted presenter whose message count and last message the tests check. It
// also gets entries, articles, a unit and counts, seeded so that each test can tell the right
// lines from the wrong ones.
class PrintoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The database lives in the scratch folder, so each test uses its own file; TearDown sets
        // the plain name "talvor.db" back.
        storage::setDatabasePath(dir.file("talvor.db"));
        ErrorReporter::instance().setUp();
        // The presenter scope lives in an optional so it can be built here, after the presenter
        // member exists, and dropped in TearDown before the database path is reset.
        scope_.emplace(presenter);
        // The preview's placement is written through this store, so the first test can read
        // "Maximize" and "Width" under "_PreviewWindow_" from its own INI file.
        SetPrintoutPlacementStore(&ini);
        // The page header prints GLO:EMPRESA, so this name is expected on the first test's page.
        globals().EMPRESA = "FERRETERIA LA TUERCA";
        test::onThread([] {
            // Prepares a new record, sets each named field in the gateway buffer by its declared
            // index, then inserts it. An ASSERT inside this lambda only returns from the lambda,
            // so the puts after a failed one still run.
            auto put = [](TableId t, std::vector<std::pair<const char*, Value>> values) {
                data::TableGateway& g = data::tables().gateway(t);
                ASSERT_EQ(g.PrepareNewRecord(), data::kDone);
                for (const auto& [f, v] : values) g.BUFFER.set(data::decl(t).fieldIndex(f), v);
                ASSERT_EQ(g.InsertRecord(), data::kDone);
            };
            // UNI:Codigo is not set here, yet the unit join matches UNI:Codigo to ART:UM 1, and
            // the first test expects "PIEZA" on folio 7's line.
            put(TableId::Unidades, {{"UNI:UM", "PIEZA"}});
            put(TableId::Articulo, {{"ART:NoArt", 10}, {"ART:Descripcion", "TORNILLO 1/4"}, {"ART:UM", 1}});
            put(TableId::Articulo, {{"ART:NoArt", 20}, {"ART:Descripcion", "TUERCA 1/4"}, {"ART:UM", 1}});
            // Folio 7 gets one line (article 20). Folio 8 gets none, which the no-lines test
            // relies on.
            put(TableId::Entradas, {{"ENT:Folio", 7}, {"ENT:Referencia", "FACT-99"}});
            put(TableId::Entradas, {{"ENT:Folio", 8}, {"ENT:Referencia", "SIN LINEAS"}});
            // Quantity 2.00 and unit cost 12.50, both held with two decimals, give LOC:IMPORTE
            // 2.00 × 12.50 = 25.00, the amount the first test looks for.
            put(TableId::DetEntradas, {{"DEN:ENTRADA", 7},
                                       {"DEN:CodigoArticulo", 20},
                                       {"DEN:Cantidad", Decimal::fromScaled(200, 2)},
                                       {"DEN:CostoUnitario", Decimal::fromScaled(1250, 2)}});
            // This line belongs to entry 9, not folio 7, so its article "TORNILLO 1/4" must stay
            // off folio 7's page.
            put(TableId::DetEntradas, {{"DEN:ENTRADA", 9}, {"DEN:CodigoArticulo", 10}, {"DEN:Cantidad", 1}});
            put(TableId::Fisico, {{"FIS:Descripcion", "CONTEO DE MAYO"}});
            put(TableId::Fisico, {{"FIS:Descripcion", "OTRO"}});
            // Count 1's lines are inserted article 20 first and article 10 second. The added order
            // must therefore put 10 ("TORNILLO") before 20 ("TUERCA"). Count 2's article 30 has no
            // Articulo row and must not print.
            put(TableId::DetFisico, {{"DFI:INVENTARIO", 1}, {"DFI:CodigoArticulo", 20}, {"DFI:Existencia", 5}});
            put(TableId::DetFisico, {{"DFI:INVENTARIO", 2}, {"DFI:CodigoArticulo", 30}, {"DFI:Existencia", 9}});
            put(TableId::DetFisico, {{"DFI:INVENTARIO", 1}, {"DFI:CodigoArticulo", 10}, {"DFI:Existencia", 3}});
        });
    }
    // Undoes SetUp: the placement store is unset before the INI member is destroyed, and the
    // running procedures are emptied so that a name left registered cannot block the next test.
    void TearDown() override {
        SetPrintoutPlacementStore(nullptr);
        globals().RunningProcedures.clear();
        scope_.reset();
        storage::setDatabasePath("talvor.db");
    }

    // The receipt lines of the folio in the line buffer, with a box, a
    // check box and the computed amount.
    static DocumentPrintoutSetup receiptSetup() {
        DocumentPrintoutSetup s;
        // The procedure name is what FindRunningProcedure looks up; the first test also finds it
        // as the PDF's Subject and Producer.
        s.procedure = "ImprimirPrueba";
        report::ReportLayout& l = s.layout;
        l.pageHeaderArea = {250, 250, 8000, 1000};
        l.detailArea = {250, 1300, 8000, 8000};
        // The check box is bound to ENT:Folio; with folio 7 the text writer prints it as "[X] Con
        // folio".
        l.pageHeader.items = {Item::value("GLO:EMPRESA", "s60", 0, 0, 5000),
                              Item::fixed("Folio:", 0, 300),
                              Item::value("ENT:Folio", "n_10", 600, 300, 1000),
                              Item::value("ENT:Referencia", "s20", 2000, 300, 2000),
                              Item::box(0, 500, 8000, 300, 2),
                              Item::checkBox("ENT:Folio", "Con folio", 0, 850)};
        l.detail.height = 250;
        l.detail.items = {Item::value("DEN:CodigoArticulo", "n_10", 0, 0, 700, report::Align::Right),
                          Item::value("ART:Descripcion", "s70", 800, 0, 3000),
                          Item::value("UNI:UM", "s40", 3900, 0, 1000),
                          Item::value("LOC:IMPORTE", "n-14.2", 5000, 0, 1500, report::Align::Right)};
        // Lines come from DetEntradas read through DEN:KeyEntrada, kept only where DEN:ENTRADA
        // equals the value start() put into the line buffer.
        s.lines = TableId::DetEntradas;
        s.linkKey = "DEN:KeyEntrada";
        s.range = PrintoutRange::LineBufferValue;
        s.linkField = "DEN:ENTRADA";
        // Each join fetches one row per line by key. The unit join reads ART:UM, which the article
        // join before it has just filled, so this order matters.
        s.joins = {{TableId::Entradas, "ENT:KeyFolio", {{"ENT:Folio", "DEN:ENTRADA"}}},
                   {TableId::Articulo, "ART:KeyNoArt", {{"ART:NoArt", "DEN:CodigoArticulo"}}},
                   {TableId::Unidades, "UNI:KeyCodigo", {{"UNI:Codigo", "ART:UM"}}}};
        // Runs once per line record and puts the amount into the overlay, e.g. 2.00 × 12.50 =
        // 25.00, rounded to two decimals.
        s.compute = [](const report::RecordValues& r, report::OverlayValues& o) {
            o.set("LOC:IMPORTE",
                  (r.value("DEN:Cantidad").asNumber() * r.value("DEN:CostoUnitario").asNumber()).rounded(2));
        };
        return s;
    }

    // Starts the printout on a thread of its own with the folio in the line buffer.
    void start(const DocumentPrintoutSetup& s, long long folio) {
        // Reset before every run so that runFor waits for this run. The text-and-HTML test calls
        // start twice.
        done_ = false;
        // The setup is captured by value because callers pass the temporary from receiptSetup(),
        // which is gone once start returns.
        threads::start(
            [this, s, folio] {
                // The folio goes into the DetEntradas buffer on the printout's own thread, where
                // the LineBufferValue range reads it.
                data::tables()
                    .buffer(TableId::DetEntradas)
                    .set(data::decl(TableId::DetEntradas).fieldIndex("DEN:ENTRADA"), Value(folio));
                // The run reads kPrint from callRequest and leaves kCompleted or kCancelled in
                // callResponse, which is copied to response_ for the test thread.
                threadState().callRequest = kPrint;
                RunDocumentPrintout(s);
                response_ = threadState().callResponse;
                done_ = true;
            },
            512 * 1024);
    }

    test::ScratchDir dir;
    test::WorkingDir wd{dir.path()};
    IniStore ini{dir.file("talvor.INI")};
    ScriptedPresenter presenter;
    // Written on the printout thread and polled by the test through runFor.
    bool done_ = true;
    uint8_t response_ = 0;

private:
    std::optional<ScopedPresenter> scope_;
};

// Folio 7 end to end: printer choice cancelled, preview checked, then saved as PDF, which also
// ends the run.
TEST_F(PrintoutTest, PrintsTheDocumentOfTheLineBufferAndSavesItAsPdf) {
    start(receiptSetup(), 7);
    ASSERT_TRUE(test::cancelPrinterChoice());  // the report runs all the same
    report::PreviewWindowController* preview = test::waitForPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isMaximized());
    EXPECT_EQ(preview->navigator().zoom(), 100);
    ASSERT_EQ(preview->pages().size(), 1u);
    const std::vector<std::string> texts = preview->pages()[0].texts();
    // Texts must match whole, so "25.00" does not match a longer string.
    auto shows = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(shows("FERRETERIA LA TUERCA"));
    EXPECT_TRUE(shows("FACT-99"));
    EXPECT_TRUE(shows("TUERCA 1/4"));
    EXPECT_TRUE(shows("PIEZA"));
    EXPECT_TRUE(shows("25.00"));
    EXPECT_FALSE(shows("TORNILLO 1/4"));  // a line of another folio
    // While the preview is open the procedure stays registered; after the save it is gone.
    EXPECT_TRUE(FindRunningProcedure("ImprimirPrueba"));

    ASSERT_TRUE(test::saveFromPreview(*preview, test::kPdfWriter, dir.file("entrada")));
    // The run only returns once the preview has closed on saving.
    ASSERT_TRUE(test::runFor([&] { return done_; }));
    EXPECT_EQ(response_, kCompleted);
    // The writer adds the upper-case ".PDF" to the base name "entrada".
    const std::string pdf = test::readWholeFile(dir.file("entrada.PDF"));
    EXPECT_NE(pdf.find("/Title (QJ Report)"), std::string::npos);
    EXPECT_NE(pdf.find("/Subject (ImprimirPrueba)"), std::string::npos);
    EXPECT_NE(pdf.find("/Producer (ImprimirPrueba)"), std::string::npos);
    EXPECT_NE(pdf.find("/Creator (talvor)"), std::string::npos);
    // pdfText gives "" when pdftotext is absent, so these checks are then skipped rather than
    // failed.
    const std::string text = test::pdfText(dir.file("entrada.PDF"));
    if (!text.empty()) {
        EXPECT_NE(text.find("TUERCA 1/4"), std::string::npos);
        EXPECT_NE(text.find("25.00"), std::string::npos);
    }
    // Done: the procedure is free again, and the preview's place is kept.
    EXPECT_FALSE(FindRunningProcedure("ImprimirPrueba"));
    // The preview opened maximized, and its placement was stored when it closed.
    EXPECT_EQ(ini.read("_PreviewWindow_", "Maximize"), "Yes");
    EXPECT_TRUE(ini.find("_PreviewWindow_", "Width").has_value());
    EXPECT_EQ(presenter.count(), 0u);
}

// Folio 8 has no lines: the printer choice still comes first, then the run ends cancelled with the
// no-records message and never opens a preview.
TEST_F(PrintoutTest, ADocumentWithoutLinesSaysSoAndShowsNothing) {
    start(receiptSetup(), 8);
    ASSERT_TRUE(test::cancelPrinterChoice());
    ASSERT_TRUE(test::runFor([&] { return done_; }));
    EXPECT_EQ(response_, kCancelled);
    ASSERT_EQ(presenter.count(), 1u);
    EXPECT_EQ(presenter.last().text, "No se encontraron registros disponibles para procesar.");
    EXPECT_EQ(test::findPreview(), nullptr);
    EXPECT_FALSE(FindRunningProcedure("ImprimirPrueba"));
}

TEST_F(PrintoutTest, TextAndHtmlOutputUseTheTemplatesCharactersAndFolders) {
    start(receiptSetup(), 7);
    ASSERT_TRUE(test::cancelPrinterChoice());
    report::PreviewWindowController* preview = test::waitForPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(test::saveFromPreview(*preview, test::kTextWriter, dir.file("entrada")));
    ASSERT_TRUE(test::runFor([&] { return done_; }));
    const std::string text = test::readWholeFile(dir.file("entrada.TXT"));
    EXPECT_NE(text.find("[X] Con folio"), std::string::npos) << text;
    EXPECT_NE(text.find("/---"), std::string::npos) << text;    // the box's top left corner and top line
    EXPECT_NE(text.find("\u2592"), std::string::npos) << text;  // its fill: the medium shade
    EXPECT_NE(text.find("TUERCA 1/4"), std::string::npos);

    // A second run with the same base name; the HTML writer makes entrada.HTM and the _Images and
    // _Files folders beside it.
    start(receiptSetup(), 7);
    ASSERT_TRUE(test::cancelPrinterChoice());
    preview = test::waitForPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(test::saveFromPreview(*preview, test::kHtmlWriter, dir.file("entrada")));
    ASSERT_TRUE(test::runFor([&] { return done_; }));
    EXPECT_TRUE(std::filesystem::exists(dir.file("entrada.HTM")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("_Images")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("_Files")));
    EXPECT_NE(test::readWholeFile(dir.file("entrada.HTM")).find("Morlisk Report"), std::string::npos);
}

// Counts and orders take their lines through the relation to the header
// buffer, ordered further by article.
TEST_F(PrintoutTest, RangeByTheHeaderRelationWithAnAddedOrder) {
    DocumentPrintoutSetup s;
    s.procedure = "ReportePrueba";
    s.layout.detail.height = 250;
    s.layout.detail.items = {Item::value("DFI:CodigoArticulo", "n_10", 0, 0, 700),
                             Item::value("ART:Descripcion", "s70", 800, 0, 3000)};
    s.layout.pageHeader.items = {Item::value("FIS:Descripcion", "s60", 0, 0, 5000)};
    s.lines = TableId::DetFisico;
    s.linkKey = "DFI:KeyInventario";
    // Lines are taken through DFI:KeyInventario, related to the key in the Fisico header buffer
    // rather than to a line buffer value.
    s.range = PrintoutRange::HeaderRelation;
    s.header = TableId::Fisico;
    // Given as "dfi:CodigoArticulo", and expected to sort article 10 before article 20.
    s.addedOrder = "dfi:CodigoArticulo";
    s.joins = {{TableId::Articulo, "ART:KeyNoArt", {{"ART:NoArt", "DFI:CodigoArticulo"}}}};
    // start() is not used, since this range reads the Fisico buffer, not DetEntradas.
    done_ = false;
    threads::start(
        [this, s] {
            // Field 0 of the Fisico buffer is set to count 1. The description is set too, because
            // the page header prints it.
            data::tables().buffer(TableId::Fisico).set(0, Value(1));
            data::tables()
                .buffer(TableId::Fisico)
                .set(data::decl(TableId::Fisico).fieldIndex("FIS:Descripcion"), Value("CONTEO DE MAYO"));
            threadState().callRequest = kPrint;
            RunDocumentPrintout(s);
            done_ = true;
        },
        512 * 1024);
    ASSERT_TRUE(test::cancelPrinterChoice());
    report::PreviewWindowController* preview = test::waitForPreview();
    ASSERT_NE(preview, nullptr);
    std::vector<std::string> texts = preview->pages().at(0).texts();
    // The two lines of count 1, by article number; not the line of count 2.
    const auto tornillo = std::find(texts.begin(), texts.end(), "TORNILLO 1/4");
    const auto tuerca = std::find(texts.begin(), texts.end(), "TUERCA 1/4");
    ASSERT_NE(tornillo, texts.end());
    ASSERT_NE(tuerca, texts.end());
    // The iterator comparison checks page order: 10 before 20.
    EXPECT_LT(tornillo, tuerca);
    // "30" would be the article of count 2's line.
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "30"), texts.end());
    // Leaving without saving still lets the run finish.
    preview->leave();
    ASSERT_TRUE(test::runFor([&] { return done_; }));
}

// A second run of the same procedure while the first one's preview is open.
TEST_F(PrintoutTest, ASecondStartWhileItRunsOpensNothing) {
    start(receiptSetup(), 7);
    ASSERT_TRUE(test::cancelPrinterChoice());
    report::PreviewWindowController* preview = test::waitForPreview();
    ASSERT_NE(preview, nullptr);
    bool secondDone = false;
    uint8_t second = 0;
    threads::start(
        [&] {
            threadState().callRequest = kPrint;
            // "ImprimirPrueba" is already running, so this run is expected to end kCancelled
            // without asking for a printer.
            RunDocumentPrintout(receiptSetup());
            second = threadState().callResponse;
            secondDone = true;
        },
        512 * 1024);
    ASSERT_TRUE(test::runFor([&] { return secondDone; }));
    EXPECT_EQ(second, kCancelled);
    // An open dialog here would be a second "Choose Printer".
    EXPECT_TRUE(ui::openDialogs().empty());  // no second printer choice
    preview->leave();
    ASSERT_TRUE(test::runFor([&] { return done_; }));
    EXPECT_EQ(response_, kCompleted);
}

}  // namespace
}  // namespace tv::app
