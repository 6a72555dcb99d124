// BrowseSalidas: the issues, and below them the lines of the selected one.
#include "movements/common/document_list.h"
#include "movements/issues/issue_controls.h"
#include "movements/issues/issue_posting.h"
#include "movements/issues/issues.h"
#include "platform/types/text.h"
#include "platform/ui/window.h"

namespace tv::movements::issues {

using data::TableId;
using ui::ControlKind;
using namespace list_ui;

namespace {

// The list window: under the lines, the selected issue's type ("Recibe:").
class IssueList : public DocumentList {
public:
    explicit IssueList(ui::Window& w) : DocumentList("BrowseSalidas", w) {}

protected:
    // Shows the TipSalidas buffer's description with trailing blanks cut when read is true, and
    // clears the label otherwise. The buffer it reads is the one the header list's join on
    // SAL:TIPO fills.
    void ShowSelected(bool read) override {
        QString type;
        if (read) {
            const Record& t = data::tables().buffer(TableId::TipSalidas);
            type = QString::fromStdString(
                std::string(rtrim(t.get(data::decl(TableId::TipSalidas).fieldIndex("TSA:Descripcion")).asText())));
        }
        Win().at(kTypeName).setText(type);
    }
};

}  // namespace

// The list window: issue headers on top, the selected issue's lines below, and the type label
// under them.
void BrowseSalidas() {
    ui::Window w(QString::fromUtf8("Salidas de almacén"), QSize(824, 460), ui::Window::Placement::FrameChild);
    AddDocumentListControls(w, {.headerTip = "Salidas registradas",
                                .linesTip = "Productos de la salida",
                                .viewTip = "Consultar salida",
                                .printTip = "Imprimir entrada",
                                .buttonsY = 420});
    // The label and its value sit at y 390, just above the buttons' row at 420.
    w.add({ControlKind::FixedText, kTypeLabel, "?STRING2", QStringLiteral("Recibe:"), QRect(8, 390, 60, 18)});
    w.add({ControlKind::DisplayString, kTypeName, "?TSA:DESCRIPCION", {}, QRect(70, 390, 300, 18)});

    IssueList c(w);
    // Each header row is joined to its type by SAL:TIPO, so the Tipo column can show
    // TSA:Descripcion.
    app::BrowseListSetup headers = DocumentHeaderList(
        kIssue, {DocumentJoin{TableId::TipSalidas, "TSA:KeyCodigo", "TSA:Codigo", "SAL:TIPO"}},
        {"46R(1)|M*~Id~@n_10@47R(1)|M*~Folio~@n_10@120L(1)|M*~Tipo~@s30@52R(1)|M*~Fecha~@d6@"
         "80L(2)|M*~Referencia~@s20@",
         {{"SAL:Id"}, {"SAL:Folio"}, {"TSA:Descripcion"}, {"SAL:Fecha"}, {"SAL:Referencia"}},
         "Id|@n_10|sal:Id|Folio|@n_10|sal:Folio|Tipo|@s30|tsa:Descripcion|Fecha|@d6|sal:Fecha|Referencia|@s20|"
         "sal:Referencia|"});
    app::BrowseListSetup lines = DocumentLinesList(
        kIssue, kLinesList,
        {"51R(2)|M*~Codigo Articulo~@n_10@278L(2)|M*~Descripcion~@s70@85L(2)|M*~UM~@s40@"
         "40R(2)|M*~Cantidad~@n10.2@",
         {{"DES:CodigoArticulo"}, {"ART:Descripcion"}, {"UNI:UM"}, {"DES:Cantidad"}},
         "Codigo Articulo|@n_10|des:CodigoArticulo|Descripcion|@s70|ART:Descripcion|UM|@s40|UNI:UM|Cantidad|"
         "@n10.2|des:Cantidad|"});
    // The print button belongs to the lines list.
    lines.buttons.print = kPrint;
    // UpdateSalidas is run to view or change an issue, and ImpresionSALIDA to print one.
    RunDocumentList(c, std::move(headers), std::move(lines), UpdateSalidas, ImpresionSALIDA);
}

}  // namespace tv::movements::issues
