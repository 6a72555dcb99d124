#pragma once
// The lines of the count in the Fisico buffer, as the count list and the
// count form show them (with the article's description and unit), each in
// its own format.
#include "movements/common/document_lines_view.h"
#include "movements/counts/count_adjustment.h"

namespace tv::movements::counts {

inline app::BrowseListSetup CountLinesList(int listControl, const char* format) {
    return DocumentLinesList(
        kCount, listControl,
        {format,
         {{"DFI:CodigoArticulo"}, {"ART:Descripcion"}, {"UNI:UM"}, {"DFI:Referencia"}, {"DFI:Existencia"}},
         "No Art|@n_10|dfi:CodigoArticulo|Descripcion|@s70|ART:Descripcion|UM|@s40|UNI:UM|Referencia|@s20|"
         "dfi:Referencia|Existencia|@n10.2|dfi:Existencia|"});
}

}  // namespace tv::movements::counts
