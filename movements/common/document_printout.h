#pragma once
// What the documents' printouts share: the top of the page and the
// columns' headings, the detail band of a line and its amount, and the
// printout's setup from the kind.
#include <functional>
#include <string>
#include <vector>

#include "app/printout/document_printout.h"
#include "movements/common/document_kind.h"
#include "platform/report/layout.h"
#include "platform/report/record_source.h"

namespace tv::movements {

// A printout of one document of kind `k` (on the document printout
// template): its lines, each joined as `joins` say (in order: a join may
// read fields of an earlier one), limited to the document by `range` (the
// number the line buffer carries, or the header's relation), with each
// line's amount (LOC:IMPORTE) when its lines have a cost.
app::DocumentPrintoutSetup DocumentPrintout(const DocumentKind& k, std::string procedure, report::ReportLayout layout,
                                            app::PrintoutRange range, std::vector<app::PrintoutJoin> joins);

// A document printout's layout titled `title`: its page header from the top
// margin, `headerHeight` high, the lines from `detailTop` to the page
// footer at `footerTop`.
report::ReportLayout DocumentLayout(const char* title, report::Mils headerHeight, report::Mils detailTop,
                                    report::Mils footerTop = 10740);
// The printout's step for each line: LOC:IMPORTE, the line's amount.
std::function<void(const report::RecordValues&, report::OverlayValues&)> LineAmountStep(const DocumentKind& k);
// The top of a document printout's page: the company name and `title`
// centred, the page number at the right.
std::vector<report::Item> DocumentPageTop(const char* title);
// The page header of a document printout: the company name and `title` at
// the top, the page number at the right, the columns' headings at `headingsY`
// ("Codigo", `description`, "UM", "Cantidad", "Costo", "Importe") with a line
// under them; the document's own items go between.
std::vector<report::Item> DocumentPageHeader(const char* title, const char* description, report::Mils headingsY,
                                             std::vector<report::Item> own);
// The detail band of a document printout: the line's article, its
// description and unit, the quantity, the cost and LOC:IMPORTE.
report::Band LineDetailBand(const DocumentKind& k);
// Every item of the page header and the detail band without a font of its
// own in `points` (the columns of the document printouts are set out for 8).
void SetPlainFontSize(report::ReportLayout& l, int points);

}  // namespace tv::movements
