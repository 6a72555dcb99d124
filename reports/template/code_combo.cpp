/*
 * CodeDropCombo::Load reads the whole catalogue into entries_ as (code, right-trimmed name) pairs.
 * It then gives the window's combo a two-column model and a table view sized from the list format.
 * Code reads whatever text the entry holds through the picture n_5. Load reads the tables of the
 * current thread, and it fills the list only when the window holds the combo control.
 */
#include "reports/template/code_combo.h"

#include <algorithm>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

#include "app/list/list_format.h"
#include "data/thread_table_set.h"
#include "platform/types/picture.h"
#include "platform/types/text.h"
#include "platform/ui/list_columns.h"
#include "platform/ui/window.h"

namespace tv::reports {

CodeDropCombo::CodeDropCombo(ui::Window& window, Config config) : window_(window), config_(std::move(config)) {}

void CodeDropCombo::Load() {
    const data::TableDecl& d = data::decl(config_.table);
    // An unknown field gives a negative index; the table is then not read, and the combo still
    // gets an empty model.
    const int code = d.fieldIndex(config_.codeField);
    const int name = d.fieldIndex(config_.nameField);
    data::TableGateway& g = data::tables().gateway(config_.table);
    entries_.clear();
    if (code >= 0 && name >= 0 && g.OpenTable() == data::kDone) {
        int key = -1;
        // Looks for a key whose only component is the code field, the last such key winning;
        // without one the rows are read in record order, which need not be code order.
        for (std::size_t k = 0; k < d.keys.size(); ++k)
            if (d.keys[k].components.size() == 1 && d.keys[k].components[0] == code) key = static_cast<int>(k);
        // Reading overwrites BUFFER, so the record the caller had in it is saved and put back
        // afterwards.
        const int saved = g.SaveBuffer();
        if (g.SetPositionToStart(key >= 0 ? key : storage::Table::kRecordOrder) == data::kDone) {
            // The first result other than kDone ends the loop, whether end of file or error; the
            // rows read so far are kept.
            while (g.ReadNextQuiet() == data::kDone)
                entries_.emplace_back(g.BUFFER.number(code).toInt64(), std::string(rtrim(g.BUFFER.get(name).asText())));
        }
        g.RestoreBuffer(saved);
        g.CloseTable();
    }

    auto* combo = window_.at(config_.control).as<QComboBox>();
    if (combo == nullptr) return;
    const std::optional<list::ListFormat> format = list::ListFormat::parse(config_.format);
    // The model and the view are parented to the combo, so the combo deletes them with itself.
    auto* model = new QStandardItemModel(static_cast<int>(entries_.size()), 2, combo);
    for (int c = 0; c < 2; ++c) {
        QString header;
        if (format && c < format->columnCount())
            header = QString::fromStdString(format->columns()[static_cast<std::size_t>(c)].header);
        model->setHorizontalHeaderItem(c, new QStandardItem(header));
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        auto* codeItem = new QStandardItem(QString::number(entries_[i].first));
        codeItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model->setItem(static_cast<int>(i), 0, codeItem);
        model->setItem(static_cast<int>(i), 1, new QStandardItem(QString::fromStdString(entries_[i].second)));
    }
    // Signals stay blocked while the model and view are swapped, so no change is reported. The
    // typed text is kept before setModel and put back at the end with no row selected.
    const QSignalBlocker quiet(combo);
    const QString typed = combo->currentText();
    auto* view = new QTableView(combo);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->setShowGrid(false);
    combo->setModel(model);
    combo->setView(view);
    combo->setModelColumn(0);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    if (format && format->columnCount() >= 2) {
        // The list format's widths are in dialog units: about 1.5 pixels
        // each; a heading is never cut, nor a code, up to the largest its
        // field holds.
        const QString widestCode = QString::fromStdString(largestHeld(d.layout->field(code)).toText());
        // Each width is the format's width times 1.5, at least the heading plus 16. Column 0 is
        // also at least the widest code. For widths 25 and 160, that is 37 + 240 + 24 = 301 at
        // least.
        int total = 24;
        for (int c = 0; c < 2; ++c) {
            const auto& col = format->columns()[static_cast<std::size_t>(c)];
            int w = std::max(col.width * 3 / 2,
                             view->fontMetrics().horizontalAdvance(QString::fromStdString(col.header)) + 16);
            if (c == 0) w = std::max(w, ui::textNeed(*view, widestCode));
            view->setColumnWidth(c, w);
            total += w;
        }
        view->setMinimumWidth(total);
    }
    combo->setCurrentIndex(-1);
    combo->setEditText(typed);
}

std::optional<Decimal> CodeDropCombo::Code(std::string* error) const {
    auto* combo = window_.at(config_.control).as<QComboBox>();
    // Without the combo the text is empty and is read as any empty entry is.
    const std::string text = combo != nullptr ? combo->currentText().toStdString() : std::string();
    // The picture is parsed once, on the first call.
    static const Picture entry = *Picture::parse("n_5");
    std::optional<Value> v = entry.read(text, error);
    // A failed read returns nullopt; Picture::read has already put the reason in *error.
    if (!v) return std::nullopt;
    return v->asNumber();
}

}  // namespace tv::reports
