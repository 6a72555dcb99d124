#include "app/browse/column_fit.h"

#include <algorithm>
#include <numeric>
#include <string>

#include <QEvent>
#include <QHeaderView>
#include <QTableWidget>

#include "platform/types/date.h"
#include "platform/types/text.h"
#include "platform/ui/list_columns.h"

namespace tv::app {
namespace {

// The texts a number or date picture shows at their widest: for a number
// the most nines that fit its width and, where it shows a sign, the most
// negative one (a digit fewer, a sign instead: the font says which is the
// wider).
std::vector<QString> widestPictureTexts(const Picture& p) {
    auto shown = [&p](const Value& v) { return QString::fromStdString(std::string(trim(p.format(v)))); };
    if (p.kind() == Picture::Kind::Date) return {shown(Value(static_cast<long long>(dateFromYmd(2088, 8, 28))))};
    std::vector<QString> texts{shown(Value(p.largestShown()))};
    if (p.showsSign()) texts.push_back(shown(Value(p.largestShown(true))));
    return texts;
}

}  // namespace

ColumnFit::ColumnFit(QTableWidget& table, const list::ListFormat& format, const std::vector<int>& designed,
                     const std::vector<int>& indent)
    : QObject(&table), table_(table) {
    const auto& cols = format.columns();
    for (std::size_t c = 0; c < cols.size(); ++c) {
        const int column = static_cast<int>(c);
        int least = std::max(ui::headingNeed(table, column), 8);
        const auto& p = cols[c].picture;
        const bool text = !p || p->kind() == Picture::Kind::Text;
        if (!text)
            for (const QString& widest : widestPictureTexts(*p))
                least = std::max(least, ui::textNeed(table, widest) + indent[c]);
        else if (p)
            least = std::max(
                least,
                ui::textNeed(table, QString(std::min(p->width(), ui::kTextShownWhole), QLatin1Char('N'))) + indent[c]);
        // A number or a date keeps its designed width too; a text gives it
        // up (down to its least) where the numbers beside it need the room.
        if (!text) least = std::max(least, designed[c]);
        least_.push_back(least);
        designed_.push_back(std::max(least, designed[c]));
        text_.push_back(text);
    }
    userSized_.assign(least_.size(), false);
    QHeaderView* h = table.horizontalHeader();
    // The last column is stretched here, to the width the others leave.
    h->setStretchLastSection(false);
    QObject::connect(h, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (fitting_ || column < 0 || column >= static_cast<int>(least_.size())) return;
        userSized_[static_cast<std::size_t>(column)] = true;
        least_[static_cast<std::size_t>(column)] = width;
        designed_[static_cast<std::size_t>(column)] = width;
    });
    table.viewport()->installEventFilter(this);
}

bool ColumnFit::eventFilter(QObject* o, QEvent* e) {
    if (o == table_.viewport() && e->type() == QEvent::Resize) fit();
    return false;
}

void ColumnFit::fit() {
    const int n = std::min(static_cast<int>(least_.size()), table_.columnCount());
    if (n == 0) return;
    std::vector<int> width(least_.begin(), least_.begin() + n);
    int room = table_.viewport()->width() - std::accumulate(width.begin(), width.end(), 0);
    // Grows the columns toward what they lack: the smallest lacks first,
    // each to an even share of what is left.
    auto grant = [&](std::vector<std::pair<int, int>> lacks) {  // {pixels, column}
        std::sort(lacks.begin(), lacks.end());
        for (std::size_t i = 0; i < lacks.size() && room > 0; ++i) {
            const int share = room / static_cast<int>(lacks.size() - i);
            const int given = std::min(lacks[i].first, std::max(share, 1));
            width[static_cast<std::size_t>(lacks[i].second)] += given;
            room -= given;
        }
    };
    // The texts to their designed widths first; then what each column lacks
    // to show its rows whole: a number wider than its picture first (a cut
    // number reads wrong), then the texts.
    std::vector<std::pair<int, int>> toDesigned;
    for (int c = 0; c < n; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (designed_[i] > width[i]) toDesigned.push_back({designed_[i] - width[i], c});
    }
    grant(toDesigned);
    for (const bool texts : {false, true}) {
        std::vector<std::pair<int, int>> lacks;
        for (int c = 0; c < n; ++c) {
            const auto i = static_cast<std::size_t>(c);
            if (text_[i] != texts || userSized_[i]) continue;
            int need = 0;
            for (int r = 0; r < table_.rowCount(); ++r) need = std::max(need, ui::cellNeed(table_, r, c));
            if (need > width[i]) lacks.push_back({need - width[i], c});
        }
        grant(lacks);
    }
    if (room > 0) width[static_cast<std::size_t>(n - 1)] += room;
    fitting_ = true;
    QHeaderView* h = table_.horizontalHeader();
    for (int c = 0; c < n; ++c)
        if (h->sectionSize(c) != width[static_cast<std::size_t>(c)])
            h->resizeSection(c, width[static_cast<std::size_t>(c)]);
    fitting_ = false;
}

}  // namespace tv::app
