/*
 * Carries out one conversion for an export window: choose the file, run RunExport with the
 * converter's own container and automation component, then tell the user and open the workbook.
 * AskFile keeps the folder of the last file chosen in folder_, so later exports from the same
 * converter start there. Convert fills in the path and the company name before the export, and
 * every message goes through ShowExportMessage.
 */
#include "export/exports/export_window.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/globals.h"
#include "data/thread_table_set.h"
#include "platform/errors/error_reporter.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialogs.h"

namespace tv::exports {

QString DefaultExportName(ExportKind kind, const QDate& date) {
    const QString stem = kind == ExportKind::Articles ? QString::fromUtf8("Artículos") : QStringLiteral("Proveedores");
    return stem + QLatin1Char(' ') + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".xlsx");
}

void ShowExportMessage(const std::string& text, bool error) {
    MessageBox box;
    box.caption = kMessageCaption;
    box.text = text;
    box.buttons = MessageBox::Buttons::Ok;
    box.icon = error ? MessageBox::Icon::Error : MessageBox::Icon::Information;
    // With no presenter set, the message is not shown.
    if (MessagePresenter* p = ErrorReporter::instance().presenter()) p->show(box);
}

std::optional<QString> ExportConverter::AskFile(ui::Window& window, ExportKind kind) {
    // The first dialog starts in the user's Documents folder, or in the home folder when that does
    // not exist.
    if (folder_.isEmpty()) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        folder_ = QDir(documents).exists() ? documents : QDir::homePath();
    }
    std::optional<QString> file = ui::askSaveFile(QString::fromUtf8(kSaveCaption),
                                                  QDir(folder_).filePath(DefaultExportName(kind, QDate::currentDate())),
                                                  QStringLiteral("Libro de Excel (*.xlsx)"), window.topWidget());
    // A cancelled dialog, or a name of blanks only, ends the conversion without exporting.
    if (!file || file->trimmed().isEmpty()) return std::nullopt;
    QString name = *file;
    // Only a name without any suffix gains .xlsx: "Lista" becomes "Lista.xlsx", but "Lista.v2" is
    // kept as typed.
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".xlsx");
    folder_ = QFileInfo(name).absolutePath();
    return name;
}

bool ExportConverter::Convert(ui::Window& window, ExportRequest request) {
    std::optional<QString> file = AskFile(window, request.kind);
    if (!file) return false;
    request.path = file->toStdString();
    request.company = app::globals().EMPRESA;
    Status st;
    ExportSummary summary;
    {
        // The wait cursor lasts only for the export itself, so it is gone before any message
        // appears.
        const ui::WaitCursor busy;
        st = RunExport(xl_, container_, data::tables(), request, &summary);
    }
    if (!st) {
        ShowExportMessage("No se pudo hacer la conversión a Excel.\n\n" + st.message(), true);
        return false;
    }
    // Repaired texts do not keep the workbook from being opened; the notice is shown first.
    if (const std::string notice = RepairedTextsNotice(summary); !notice.empty())
        ShowExportMessage("El libro se guardó en \"" + request.path + "\".\n\n" + notice, false);
    // A file that cannot be opened is reported as information, and Convert still returns true
    // because the workbook was written.
    if (!ui::desktopOpener().open(*file))
        ShowExportMessage("El libro se guardó en \"" + request.path +
                              "\", pero no hay un programa que abra hojas de cálculo en este equipo.",
                          false);
    return true;
}

}  // namespace tv::exports
