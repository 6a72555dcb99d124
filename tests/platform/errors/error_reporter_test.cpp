/*
 * Drives the process-wide ErrorReporter through a ScriptedPresenter, which records each box shown
 * and the thread that showed it, and hands back scripted answers. raise looks a number up in the
 * reporter's message table and expands %-placeholders from values held per logical thread: file,
 * error status, field, message and procedure. It then shows a box whose buttons, icon and preset
 * follow the message's level. Messages 12, 26 and 29 are fatal: they get an end text and go to the
 * fatal handler, which here only records numbers. Since instance() returns one shared object,
 * SetUp and TearDown reset what a previous test could leave behind.
 */
#include "platform/errors/error_reporter.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/errors/scripted_presenter.h"
#include "platform/threads/logical_thread.h"
#include "platform/threads/thread_state.h"

namespace tv {
namespace {

using Buttons = MessageBox::Buttons;

class ErrorReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        reporter.setUp();
        reporter.setPresenter(&presenter);
        // The handler only records the number, so a fatal message leaves the test running and the
        // test can check which fatal messages were raised and in what order.
        reporter.setFatalHandler([this](int n) { fatals.push_back(n); });
        // Resets the calling thread's file, error status and other per-thread values. The loop
        // after it pops procedures until none is current, so substitutions in this test never see
        // what an earlier test left in the singleton.
        threadState() = ThreadState{};
        while (!reporter.currentProcedure().empty()) reporter.leaveProcedure();
    }
    void TearDown() override {
        // presenter and fatals belong to this fixture object, which is destroyed after the test
        // while the singleton lives on; clearing both keeps the reporter from reaching into a
        // destroyed fixture.
        reporter.setPresenter(nullptr);
        reporter.setFatalHandler(nullptr);
        threadState() = ThreadState{};
    }
    ErrorReporter& reporter = ErrorReporter::instance();
    ScriptedPresenter presenter;
    std::vector<int> fatals;
};

// One row of the expected message table; text keeps its %-placeholders unexpanded, exactly as find
// returns it.
struct Expected {
    int number;
    int level;
    const char* title;
    const char* text;
};

TEST_F(ErrorReporterTest, TableHoldsTheMessagesTheProceduresRaise) {
    const Expected table[] = {
        {1, 5, "Error de Retribución",
         "Error: (%ErrorText) al intentar acceder al registro de tabla %File .  Regresando a ventana previa."},
        {2, 5, "Acceso Denegado", "No pudo obtener acceso de escritura en Tabla %File"},
        {4, 5, "Error en Agregar", "Un error fue experimentado durante la creación del registro. Error: %ErrorText."},
        {5, 1, "¿Agregar nuevo registro?", "Registro no encontrado, ¿desea agregar una nuevo?"},
        {7, 5, "Registro no fue Actualizado", "El registro puede haber sido fue modificado por otra estación."},
        {8, 5, "Registro no Actualizado",
         "Este registro fue modificado por otra estación. Los cambios serán mostrados ahora. Use el botón Ditto or "
         "Ctrl+' para restaurar sus cambios."},
        {10, 1, "Cambios no seran Realizados!", "¿Desea Ud.cancelar?"},
        {11, 1, "Confirmar Borrado", "¿ Está seguro que desea eliminar el registro seleccionado?"},
        {12, 3, "Error en creación de Tabla", "Error: (%ErrorText) creando %File."},
        {13, 5, "Registro no fue Borrado", "Un error (%ErrorText) fue experimentado al borrar del Archivo %File ."},
        {14, 5, "Pedido Inválido", "Esta Ficha no puede ser usada para Borrar un registro"},
        {15, 5, "Error Clave Duplicada", "Agregar este registro crea una clave duplicada para la clave: %Message"},
        {24, 5, "Transacción Cancelada", "Error: (%ErrorText) al intentar enmarcar una transacción sobre tabla %File."},
        {25, 5, "No hay Registros", "No se encontraron registros disponibles para procesar."},
        {26, 3, "Error de Acceso", "Archivo (%File) no pudo ser abierto.  Error: %ErrorText."},
        {28, 5, "Registro no fue Actualizado",
         "Un error (%ErrorText) fue experimentado al realizar cambioses to the %File file."},
        {29, 3, "Clave no fue reconstruida", "Error: (%ErrorText) reparando clave para tabla: %File."},
        {30, 5, "Clave Inválida", "%File : Clave inválida. Clave debe ser reconstruida."},
        {31, 5, "Registro NO leido", "Un registro bloqueado por otra terminal fue encontrado al leer de tabla %File ."},
        {33, 5, "Error de Integridad Referencial (Borrado)",
         "Este registro esta siendo referenciado desde la tabla %File. Este registro no puede ser eliminado mientras "
         "exista esta referencia."},
        {35, 1, "Error AutoNumeración",
         "Los intentos para numerar automaticamente han fallado. Error: %ErrorText. ¿ Intentar nuevamente?"},
        {36, 1, "Error en Borrar Registro",
         "Un error fue experimentado al borrar el registro. ¿Desea intentar borrar nuevamente?"},
        {37, 1, "Error al Actualizar",
         "Un error se ha producido al grabar el registro. ¿Desea intentar grabarlo nuevamente?"},
        {41, 5, "Pedido Inválido", "Esta Ficha no puede ser usada para Actualizar un registro"},
        {43, 5, "Error al Abrir Vista",
         "Error: (%ErrorText) al intentar abrir la vista (VIEW) actual. Filtros y Rangos serán ignorados."},
    };
    // SCOPED_TRACE tags any failure inside the loop with the message number, and ASSERT_NE ends
    // the test on a missing entry before m is dereferenced.
    for (const Expected& e : table) {
        SCOPED_TRACE(e.number);
        const MessageDef* m = reporter.find(e.number);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->level, e.level);
        EXPECT_EQ(m->title, e.title);
        EXPECT_EQ(m->text, e.text);
    }
    // insert(...).second is false when the number was already in the set, so a duplicate number in
    // the table fails here; every number must also lie in 1..53.
    std::set<int> numbers;
    for (const MessageDef& m : reporter.messages()) {
        EXPECT_TRUE(numbers.insert(m.number).second) << "number " << m.number << " twice";
        EXPECT_GE(m.number, 1);
        EXPECT_LE(m.number, 53);
    }
    // Numbers absent from the table, such as 3, make find return nullptr.
    EXPECT_EQ(reporter.find(3), nullptr);
}

TEST_F(ErrorReporterTest, SubstitutesTheThreadsErrorStatusAndProcedure) {
    reporter.setFile("Articulo");
    // setErrorText stores both the code and the text in this thread's error status, as the check
    // below shows; formatText(1) then fills %ErrorText with File Not Found and %File with
    // Articulo.
    reporter.setErrorText(2, "File Not Found");
    EXPECT_EQ(reporter.formatText(1),
              "Error: (File Not Found) al intentar acceder al registro de tabla Articulo .  Regresando a ventana "
              "previa.");
    EXPECT_EQ(threadState().errorStatus.code, 2);

    // A value is not expanded again, and unknown placeholders stay as typed.
    reporter.setField("ART:NoArt");
    reporter.setMessage("100%File");
    ProcedureScope scope("BrowseArticulo");
    // Trace: %Procedure gives BrowseArticulo from the scope above, %Field gives ART:NoArt, and
    // %Message gives 100%File without expanding its %File. %Files matches %File followed by a
    // plain s, giving Articulos, and %Other and the lone % are copied unchanged.
    EXPECT_EQ(reporter.substitute("%Procedure/%Field/%Message/%Files/%Other/%"),
              "BrowseArticulo/ART:NoArt/100%File/Articulos/%Other/%");

    // raise(n, message) sets %Message first.
    reporter.raise(15, "ALM:KeyNombre");
    ASSERT_EQ(presenter.count(), 1u);
    // The caption comes from the message title and the text from its expanded body.
    EXPECT_EQ(presenter.last().text, "Agregar este registro crea una clave duplicada para la clave: ALM:KeyNombre");
    EXPECT_EQ(presenter.last().caption, "Error Clave Duplicada");
}

TEST_F(ErrorReporterTest, QuestionsReturnTheAnswerAndNoticesAnOkBox) {
    // Scripted answers are used one box each: the first raise of 11 gets Yes, the second No.
    presenter.answer({Answer::Yes, Answer::No});
    EXPECT_EQ(reporter.raise(11), Answer::Yes);
    EXPECT_EQ(reporter.raise(11), Answer::No);
    EXPECT_EQ(presenter.last().buttons, Buttons::YesNo);
    EXPECT_EQ(presenter.last().icon, MessageBox::Icon::Question);

    // A notice is an OK box, whatever the presenter answers.
    presenter.answer(Answer::Yes);
    // Message 25 has level 5, and a level 5 box offers only OK, so raise returns Ok no matter what
    // answer was scripted.
    EXPECT_EQ(reporter.raise(25), Answer::Ok);
    EXPECT_EQ(presenter.last().buttons, Buttons::Ok);
    EXPECT_EQ(presenter.last().text, "No se encontraron registros disponibles para procesar.");
    EXPECT_TRUE(fatals.empty());

    // Message 5 presets Yes; 37 offers Cancel too and presets it.
    EXPECT_EQ(reporter.raise(5), Answer::Yes);
    EXPECT_EQ(presenter.last().buttons, Buttons::YesNo);
    // No scripted answer is left by now, so 37 returns its own preset, Cancel.
    EXPECT_EQ(reporter.raise(37), Answer::Cancel);
    EXPECT_EQ(presenter.last().buttons, Buttons::YesNoCancel);
    EXPECT_EQ(presenter.last().preset, Answer::Cancel);
    // Once answers are scripted again, they override the preset of 37 box by box.
    presenter.answer({Answer::Yes, Answer::No});
    EXPECT_EQ(reporter.raise(37), Answer::Yes);
    EXPECT_EQ(reporter.raise(37), Answer::No);
}

TEST_F(ErrorReporterTest, FatalMessagesAppendTheEndTextAndCallTheHandler) {
    reporter.setFile("Entradas");
    reporter.setErrorText(5, "Access Denied");
    // Each of the three is fatal, so the handler sees 12, 26 and 29 in raise order.
    for (int number : {12, 26, 29}) reporter.raise(number);
    EXPECT_EQ(fatals, (std::vector<int>{12, 26, 29}));
    ASSERT_EQ(presenter.count(), 3u);
    // Trace for 12: "Error: (%ErrorText) creando %File." becomes "Error: (Access Denied) creando
    // Entradas.", and two spaces and the end text are appended.
    EXPECT_EQ(presenter.shown()[0].box.text,
              "Error: (Access Denied) creando Entradas.  Press OK to end this application");
    EXPECT_EQ(presenter.shown()[0].box.caption, "Error en creación de Tabla");
    EXPECT_EQ(presenter.shown()[0].box.buttons, Buttons::Ok);
    // Not fatal: no end text, no handler.
    reporter.raise(13);
    EXPECT_EQ(fatals.size(), 3u);
    EXPECT_EQ(presenter.last().text.find("Press OK"), std::string::npos);
}

// Without a handler of the test's own, a fatal message fails the test that
// raised it, naming the message and its text; the binary goes on.
TEST_F(ErrorReporterTest, AFatalMessageNobodyExpectedFailsItsTestSayingWhich) {
    // With no handler installed, the reporter turns a fatal message into a non-fatal gtest
    // failure. EXPECT_NONFATAL_FAILURE demands exactly one such failure whose text contains the
    // given part and absorbs it, so this test still passes.
    reporter.setFatalHandler(nullptr);
    reporter.setFile("Articulo");
    reporter.setErrorText(5, "Access Denied");
    EXPECT_NONFATAL_FAILURE(reporter.raise(26), "fatal message 26 raised");
    // The failure text includes the expanded message, here message 12 with Access Denied and
    // Articulo filled in.
    EXPECT_NONFATAL_FAILURE(reporter.raise(12), "Access Denied) creando Articulo");
    EXPECT_TRUE(fatals.empty());
}

TEST_F(ErrorReporterTest, WithoutAPresenterTheBoxAnswersItsPreset) {
    reporter.setPresenter(nullptr);
    // With no presenter each box answers its preset: Cancel for 37, Yes for 5, Ok for the notice
    // 25.
    EXPECT_EQ(reporter.raise(37), Answer::Cancel);
    EXPECT_EQ(reporter.raise(5), Answer::Yes);
    EXPECT_EQ(reporter.raise(25), Answer::Ok);
    // An unknown number still shows something clear instead of failing.
    reporter.setPresenter(&presenter);
    // Number 99 is not in the table; raise still shows an OK box whose text names the number.
    EXPECT_EQ(reporter.raise(99), Answer::Ok);
    EXPECT_NE(presenter.last().text.find("99"), std::string::npos);
}

TEST_F(ErrorReporterTest, ProceduresAndErrorStatusAreTrackedPerThread) {
    std::map<threads::ThreadNo, std::vector<std::string>> seen;
    // body returns the thread function. It captures outer and file by value because the returned
    // lambda runs after body's call has ended, while seen and reporter, which outlive
    // runUntilIdle, are captured by reference.
    auto body = [&](std::string outer, std::string file) {
        return [&, outer, file] {
            ProcedureScope a(outer);
            reporter.setFile(file);
            // Each yieldNow hands control to the other logical thread, so the two threads' setFile
            // calls and procedure entries interleave. The recorded values can still match each
            // thread's own calls only if that state is kept per thread.
            threads::yieldNow();
            {
                ProcedureScope b("UpdateArticulo");
                threads::yieldNow();
                // Inside the inner scope the current procedure is UpdateArticulo; once it closes,
                // the thread's outer procedure is current again.
                seen[threads::current()].push_back(reporter.currentProcedure());
            }
            threads::yieldNow();
            seen[threads::current()].push_back(reporter.currentProcedure());
            seen[threads::current()].push_back(reporter.substitute("%File"));
            // Message 2 expands %File from this thread, so each box names its own table.
            reporter.raise(2);
        };
    };
    // Main is entered on the main thread. After the workers finish it is still current there and
    // %File is empty, since the workers' setFile never touched the main thread's state.
    ProcedureScope mainProc("Main");
    threads::ThreadNo t1 = threads::start(body("BrowseArticulo", "Articulo"), 0);
    threads::ThreadNo t2 = threads::start(body("BrowseProveedores", "Proveedores"), 0);
    threads::runUntilIdle();
    EXPECT_EQ(seen[t1], (std::vector<std::string>{"UpdateArticulo", "BrowseArticulo", "Articulo"}));
    EXPECT_EQ(seen[t2], (std::vector<std::string>{"UpdateArticulo", "BrowseProveedores", "Proveedores"}));
    EXPECT_EQ(reporter.currentProcedure(), "Main");
    EXPECT_EQ(reporter.substitute("%File"), "");
    ASSERT_EQ(presenter.count(), 2u);
    // shown records which thread presented each box; here t1 is the first to raise.
    EXPECT_EQ(presenter.shown()[0].thread, t1);
    EXPECT_EQ(presenter.shown()[0].box.text, "No pudo obtener acceso de escritura en Tabla Articulo");
    EXPECT_EQ(presenter.shown()[1].box.text, "No pudo obtener acceso de escritura en Tabla Proveedores");
    // Leaving more than was entered does no harm.
    reporter.leaveProcedure();
    reporter.leaveProcedure();
    EXPECT_EQ(reporter.currentProcedure(), "");
    reporter.enterProcedure("Main");  // for mainProc's leave
}

TEST_F(ErrorReporterTest, AnExceptionEscapingAThreadIsShownAsAnUnexpectedError) {
    // The exception escapes the thread function. The thread ends, and a box with the Error icon
    // appears that names both the exception text and the thread number.
    threads::ThreadNo t = threads::start([] { throw std::runtime_error("tabla dañada"); }, 0);
    threads::runUntilIdle();
    EXPECT_FALSE(threads::isAlive(t));
    ASSERT_EQ(presenter.count(), 1u);
    EXPECT_EQ(presenter.last().icon, MessageBox::Icon::Error);
    EXPECT_NE(presenter.last().text.find("tabla dañada"), std::string::npos);
    EXPECT_NE(presenter.last().text.find(std::to_string(t)), std::string::npos);
    EXPECT_EQ(presenter.shown()[0].thread, t) << "shown on the failing thread before it ends";
}

}  // namespace
}  // namespace tv
