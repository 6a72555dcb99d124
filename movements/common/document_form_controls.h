#pragma once
// Control numbers every document form (a receipt's, an issue's, an order's)
// begins with (tests drive them by number); each document's form_ui adds
// its own.
namespace tv::movements::doc_form_ui {

enum Control : int {
    kSheet = 1,
    kTab = 2,
    kFolioPrompt = 3,
    kFolio = 4,
    kFechaPrompt = 5,
    kFecha = 6,
    kCalendar = 7,  // "Buscar fecha"
};

}  // namespace tv::movements::doc_form_ui

// The header's type, in the forms of the documents that have one (receipts,
// issues): the group, its drop list and the type's description.
namespace tv::movements::doc_type_ui {

enum Control : int {
    kTipoGroup = 8,
    kTipoPrompt = 9,
    kTipo = 10,
    kTipoDescPrompt = 11,
    kTipoDesc = 12,
};

}  // namespace tv::movements::doc_type_ui
