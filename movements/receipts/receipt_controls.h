#pragma once
#include "movements/common/document_form_controls.h"
#include "movements/common/document_line_controls.h"
#include "movements/common/document_list_controls.h"

// Control numbers of the receipt windows (tests drive them by number).
namespace tv::movements::receipts {

// The list's: the documents' (its tab "Por Folio") and the supplier's names.
namespace list_ui {
using namespace doc_list_ui;
using namespace doc_supplier_ui;
}  // namespace list_ui

// The form's: the documents' (its tab "Entrada de almacén"), the type's, and:
namespace form_ui {
using namespace doc_form_ui;
using namespace doc_type_ui;
enum Control : int {
    kProveedorGroup = 13,
    kProveedorPrompt = 14,
    kProveedor = 15,
    kProveedorLookup = 16,  // "Buscar proveedor"
    kNombrePrompt = 17,
    kNombre = 18,
    kOrdenPrompt = 19,
    kOrden = 20,
    kReferenciaPrompt = 21,
    kReferencia = 22,
    kLlamar = 23,      // "Llamar datos"
    kLinesLabel = 24,  // "Artículos de la entrada:"
    kLines = 25,
    kLineInsert = 26,
    kLineChange = 27,
    kLineDelete = 28,
    kOk = 29,
    kCancel = 30,
};
}  // namespace form_ui

// The line form's: movements/common/document_line_controls.h (line_ui).

}  // namespace tv::movements::receipts
