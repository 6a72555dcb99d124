/*
 * Builds the print preview window on PreviewNavigator and a shared PageList. Buttons and a zoom
 * list drive the navigator, and each accepted change goes through refresh(), which updates
 * buttons, label and zoom list and resizes the PageView that paints the pages. Small top-level
 * sub-windows ask for a page, a view grid, a page list or an output writer, then call back into
 * the controller. Printing and saving may be deferred through runCommand, so those callbacks hold
 * a QPointer. Placement is loaded from the options' store on open and saved on the first close,
 * when the outcome goes to the closed callback.
 */
#include "platform/report/preview_window.h"

#include <map>

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/report/output_target_chooser.h"
#include "platform/report/qt_render.h"

namespace tv::report {

namespace {
constexpr int kGap = 12;  // pixels between pages on screen
}

// Draws the pages in view, side by side and one under another, unpacking
// only those (and keeping them unpacked while they stay in view).
class PageView : public QWidget {
public:
    PageView(const PageList& pages, const PreviewNavigator& nav, QWidget* parent)
        : QWidget(parent), pages_(pages), nav_(nav) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(pal);
    }
    // At 100% one page unit is logicalDpiX/1000 pixels, so 1000 units span one logical inch. At 96
    // dpi an 8500-unit page is 816 pixels wide.
    double scale() const { return nav_.zoom() / 100.0 * logicalDpiX() / 1000.0; }
    void relayout() {
        // Every cell takes the largest page's size so the grid stays regular. Two across with
        // 816-pixel cells gives 2*(816+12)+12 = 1668 pixels wide. This must follow each zoom, view
        // or page change, which refresh does.
        cellW_ = static_cast<int>(pages_.largestWidth() * scale());
        cellH_ = static_cast<int>(pages_.largestHeight() * scale());
        setFixedSize(nav_.across() * (cellW_ + kGap) + kGap, nav_.down() * (cellH_ + kGap) + kGap);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Pages still in view are moved from the previous paint's map, and the others are read by
        // 0-based index. Replacing unpacked_ with this paint's map then drops pages that left the
        // view.
        std::vector<int> visible = nav_.visiblePages();
        std::map<int, Page> shown;
        for (std::size_t i = 0; i < visible.size(); ++i) {
            auto kept = unpacked_.find(visible[i]);
            Page& page = shown[visible[i]];
            if (kept != unpacked_.end())
                page = std::move(kept->second);
            else
                pages_.read(static_cast<std::size_t>(visible[i] - 1), page);
            // The cell comes from the page's place in the visible list, filling a row across
            // before moving down.
            int col = static_cast<int>(i) % nav_.across(), row = static_cast<int>(i) / nav_.across();
            // The paper uses the page's own size, so a smaller page sits at the top-left of its
            // cell.
            QRect paper(kGap + col * (cellW_ + kGap), kGap + row * (cellH_ + kGap),
                        static_cast<int>(page.width * scale()), static_cast<int>(page.height * scale()));
            p.fillRect(paper, Qt::white);
            // save and restore stop one page's translate and scale from carrying over to the next.
            p.save();
            p.translate(paper.topLeft());
            p.scale(scale(), scale());
            paintPage(p, page);
            p.restore();
        }
        unpacked_ = std::move(shown);
    }

private:
    // These are references to the controller's page list and navigator, which must outlive this
    // view.
    const PageList& pages_;
    const PreviewNavigator& nav_;
    // Holds the pages read on the last paint, keyed by 1-based page number.
    std::map<int, Page> unpacked_;
    int cellW_ = 0, cellH_ = 0;
};

// ---- small windows -----------------------------------------------------------

AskPagesWindow::AskPagesWindow(int pageCount, QWidget* parent) : QWidget(parent, Qt::Window), pages_(pageCount) {
    setWindowTitle(QStringLiteral("Paginas a imprimir"));
    // Deletes itself on close, so the pointer must not be used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(this);
    // Limits typing to the length parsePageList accepts.
    edit_->setMaxLength(static_cast<int>(kPageListMaxLength));
    error_ = new QLabel(this);
    error_->setStyleSheet(QStringLiteral("color:#a00000"));
    auto* row = new QHBoxLayout;
    auto* resetButton = new QPushButton(QStringLiteral("&Restablecer"), this);
    ok_ = new QPushButton(QStringLiteral("&Aceptar"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    row->addWidget(resetButton);
    row->addWidget(ok_);
    row->addWidget(cancel);
    layout->addWidget(edit_);
    layout->addWidget(error_);
    layout->addLayout(row);
    QObject::connect(resetButton, &QPushButton::clicked, this, [this] { reset(); });
    QObject::connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    reset();
}

void AskPagesWindow::reset() {
    // Proposes every page as "1-N", or "1" when there is at most one page. With no pages, that
    // text fails the range check on accept.
    edit_->setText(pages_ > 1 ? QStringLiteral("1-%1").arg(pages_) : QStringLiteral("1"));
    error_->clear();
}

bool AskPagesWindow::accept() {
    std::string error;
    auto list = parsePageList(edit_->text().toStdString(), pages_, &error);
    // An invalid list keeps the window open and shows the parser's sentence.
    if (!list) {
        error_->setText(QString::fromStdString(error));
        return false;
    }
    // The callback runs before close so it can still read this window's geometry.
    if (onAccepted) onAccepted(*list);
    close();
    return true;
}

namespace {

// "Ir a la pagina": one page number.
QWidget* makeGoToWindow(PreviewWindowController* preview) {
    // The window is a separate top-level window, owned by the preview and deleted on close.
    auto* w = new QWidget(preview, Qt::Window);
    w->setWindowTitle(QStringLiteral("Ir a la pagina"));
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QHBoxLayout(w);
    auto* spin = new QSpinBox(w);
    // QSpinBox needs at least one value in its range, and current() is 0 without pages, hence
    // max(1, ...) on both lines. goToPage still refuses page 1 when there are no pages.
    spin->setRange(1, std::max(1, preview->navigator().pageCount()));
    spin->setValue(std::max(1, preview->navigator().current()));
    auto* ok = new QPushButton(QStringLiteral("&Aceptar"), w);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), w);
    layout->addWidget(spin);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    // The lambda captures raw pointers by value, and its connection is tied to w, so it ends when
    // w is deleted.
    QObject::connect(ok, &QPushButton::clicked, w, [=] {
        preview->goToPage(spin->value());
        w->close();
    });
    QObject::connect(cancel, &QPushButton::clicked, w, [w] { w->close(); });
    return w;
}

// "Cambiar la vista del reporte": pages across and down.
QWidget* makeViewWindow(PreviewWindowController* preview) {
    auto* w = new QWidget(preview, Qt::Window);
    w->setWindowTitle(QStringLiteral("Cambiar la vista del reporte"));
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QGridLayout(w);
    auto* across = new QSpinBox(w);
    auto* down = new QSpinBox(w);
    // These ranges match setView's 1..8 limits, so changeView accepts whatever the spin boxes
    // allow.
    across->setRange(1, 8);
    down->setRange(1, 8);
    across->setValue(preview->navigator().across());
    down->setValue(preview->navigator().down());
    layout->addWidget(new QLabel(QStringLiteral("Páginas a lo ancho:"), w), 0, 0);
    layout->addWidget(across, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Páginas a lo alto:"), w), 1, 0);
    layout->addWidget(down, 1, 1);
    auto* ok = new QPushButton(QStringLiteral("&Aceptar"), w);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), w);
    layout->addWidget(ok, 2, 0);
    layout->addWidget(cancel, 2, 1);
    QObject::connect(ok, &QPushButton::clicked, w, [=] {
        preview->changeView(across->value(), down->value());
        w->close();
    });
    QObject::connect(cancel, &QPushButton::clicked, w, [w] { w->close(); });
    return w;
}

}  // namespace

// ---- the preview ---------------------------------------------------------------

namespace {

// Adds each page to a new PageStore and hands the store out as a read-only shared list.
std::shared_ptr<const PageList> packed(const std::vector<Page>& pages) {
    auto store = std::make_shared<PageStore>();
    for (const Page& p : pages) store->add(p);
    return store;
}

}  // namespace

PreviewWindowController::PreviewWindowController(const std::vector<Page>& pages, QWidget* parent)
    : PreviewWindowController(packed(pages), parent) {}

PreviewWindowController::PreviewWindowController(std::shared_ptr<const PageList> pages, QWidget* parent)
    : QWidget(parent, Qt::Window), pages_(std::move(pages)), nav_(static_cast<int>(pages_->size())) {
    setWindowTitle(QStringLiteral("Vista previa"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Buttons are also kept in buttons_ so refresh can find Next and Previous by their text.
    auto addButton = [&](const char* text, std::function<void()> f) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        QObject::connect(b, &QPushButton::clicked, this, [f = std::move(f)] { f(); });
        bar->addWidget(b);
        buttons_.push_back(b);
    };
    addButton("&Anterior", [this] { previousPage(); });
    addButton("&Siguiente", [this] { nextPage(); });
    addButton("&Ir a la pagina", [this] { showSubWindow(makeGoToWindow(this)); });
    addButton("&Cambiar presentacion", [this] { showSubWindow(makeViewWindow(this)); });
    zoom_ = new QComboBox(this);
    for (int z : PreviewNavigator::zoomSteps()) zoom_->addItem(QStringLiteral("%1%").arg(z), z);
    // Each item's data is its percent. activated fires only for the user's choice, so refresh
    // setting the index does not call setZoom again.
    QObject::connect(zoom_, &QComboBox::activated, this, [this](int i) { setZoom(zoom_->itemData(i).toInt()); });
    bar->addWidget(zoom_);
    addButton("Im&primir", [this] {
        // The guard matters when runCommand defers, because the window may be gone by the time
        // printing runs.
        QPointer<PreviewWindowController> self(this);
        runCommand([self] {
            if (self) self->printAll();
        });
    });
    addButton("Im&primir paginas...", [this] { askPages(); });
    addButton("&Salvar como", [this] { chooseOutput(); });
    addButton("&Salir", [this] { leave(); });
    pageLabel_ = new QLabel(this);
    bar->addWidget(pageLabel_);
    bar->addStretch();
    layout->addLayout(bar);
    view_ = new PageView(*pages_, nav_, this);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(view_);
    scroll_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(scroll_, 1);
    // This first refresh sets the combo, the button states, the label and the view size.
    refresh();
}

PreviewWindowController::~PreviewWindowController() = default;

void PreviewWindowController::setOptions(const Options& o) {
    options_ = o;
    // Goes straight to the navigator, so the starting zoom applies even when allowZoom is false.
    // An out-of-range value is refused and the previous zoom stays.
    nav_.setZoom(o.zoom);
    zoom_->setEnabled(o.allowZoom);
    refresh();
}

void PreviewWindowController::open() {
    std::optional<WindowPlacement> place;
    if (options_.store) place = loadPlacement(*options_.store, kPreviewSection);
    // Where it lies when not maximised: where the user left it, else
    // centred on the screen; whole on the screen either way (a place kept
    // on a bigger screen would leave its buttons out of reach).
    QRect normal = place ? QRect(place->x, place->y, place->width, place->height)
                         : QRect(QPoint(0, 0), QSize(900, 700).expandedTo(minimumSizeHint()));
    // Uses the parent's screen if there is a parent, else the primary screen. With no screen, the
    // rectangle is used unchanged.
    QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        if (!place) normal.moveCenter(area.center());
        // Right and bottom are pulled in first, then left and top, so a window larger than the
        // area keeps its top-left corner visible. Example: in an area 0..1919 wide, x 1500 and
        // width 900 give right 2399, which is moved to 1919, so x becomes 1020.
        if (normal.right() > area.right()) normal.moveRight(area.right());
        if (normal.bottom() > area.bottom()) normal.moveBottom(area.bottom());
        if (normal.left() < area.left()) normal.moveLeft(area.left());
        if (normal.top() < area.top()) normal.moveTop(area.top());
    }
    move(normal.topLeft());
    resize(normal.size());
    // Kept here as well, so placement() has a normal rectangle even when the window opens
    // maximised or minimised.
    normal_ = normal;
    // A kept minimised state wins over maximising, and maximising comes from either the options or
    // the kept placement.
    if (place && place->minimized)
        showMinimized();
    else if (options_.maximize || (place && place->maximized))
        showMaximized();
    else
        show();
}

QPushButton* PreviewWindowController::button(const QString& text) const {
    // Matches the full text, ampersand included, exactly as given to addButton.
    for (QPushButton* b : buttons_)
        if (b->text() == text) return b;
    return nullptr;
}

void PreviewWindowController::refresh() {
    // A zoom that is not a step, such as 110 set through options, is appended as its own entry and
    // selected.
    const int index = zoom_->findData(nav_.zoom());
    if (index >= 0)
        zoom_->setCurrentIndex(index);
    else {
        zoom_->addItem(QStringLiteral("%1%").arg(nav_.zoom()), nav_.zoom());
        zoom_->setCurrentIndex(zoom_->count() - 1);
    }
    if (auto* b = button(QStringLiteral("&Siguiente"))) b->setEnabled(nav_.canNext());
    if (auto* b = button(QStringLiteral("&Anterior"))) b->setEnabled(nav_.canPrevious());
    pageLabel_->setText(QStringLiteral("Página %1 de %2").arg(nav_.current()).arg(nav_.pageCount()));
    view_->relayout();
}

void PreviewWindowController::nextPage() {
    if (nav_.next()) refresh();
}

void PreviewWindowController::previousPage() {
    if (nav_.previous()) refresh();
}

bool PreviewWindowController::goToPage(int page) {
    if (!nav_.goTo(page)) return false;
    refresh();
    return true;
}

bool PreviewWindowController::changeView(int across, int down) {
    if (!nav_.setView(across, down)) return false;
    refresh();
    return true;
}

bool PreviewWindowController::setZoom(int percent) {
    if (!options_.allowZoom || !nav_.setZoom(percent)) return false;
    refresh();
    return true;
}

bool PreviewWindowController::printPages(const std::vector<int>& pages) {
    bool ok;
    // A print_ hook replaces the built-in printing entirely, including its error reporting.
    if (print_) {
        ok = print_(pages);
    } else {
        // Without a chosen printer: the system's current one.
        if (!printer_) printer_ = std::make_shared<QPrinter>(QPrinter::HighResolution);
        std::string error;
        // printer_ is created once and reused for later prints from this window, and a failure
        // shows the printing code's message.
        ok = tv::report::printPages(*printer_, *pages_, pages, &error);
        if (!ok) tell(QString::fromStdString(error));
    }
    // Outcome is set only on success, so a failed print leaves the earlier outcome.
    if (ok) outcome_ = Outcome::Printed;
    return ok;
}

bool PreviewWindowController::printAll() {
    std::vector<int> all;
    for (int i = 1; i <= static_cast<int>(pages_->size()); ++i) all.push_back(i);
    // The window stays open when printing fails.
    if (!printPages(all)) return false;
    close();
    return true;
}

AskPagesWindow* PreviewWindowController::askPages() {
    // Only position and size are restored; the stored maximise and minimise flags are not used.
    auto* w = new AskPagesWindow(static_cast<int>(pages_->size()), this);
    if (options_.store) {
        if (auto place = loadPlacement(*options_.store, kAskPagesSection)) {
            w->move(place->x, place->y);
            w->resize(place->width, place->height);
        }
    }
    // The sub-window's place is saved only on accept, so cancelling keeps the earlier place. The
    // preview closes only after the chosen pages have printed.
    w->onAccepted = [this, w](const std::vector<int>& pages) {
        if (options_.store) {
            WindowPlacement p{w->x(), w->y(), w->width(), w->height(), false, false};
            savePlacement(*options_.store, kAskPagesSection, p);
        }
        QPointer<PreviewWindowController> self(this);
        runCommand([self, pages] {
            if (self && self->printPages(pages)) self->close();
        });
    };
    showSubWindow(w);
    return w;
}

void PreviewWindowController::chooseOutput() {
    // With no chooser, or a chooser with no writers, the button does nothing.
    if (!chooser_ || chooser_->count() == 0) return;
    auto* w = new QWidget(this, Qt::Window);
    w->setWindowTitle(QStringLiteral("Salvar como"));
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(w);
    auto* list = new QListWidget(w);
    for (const std::string& n : chooser_->names()) list->addItem(QString::fromStdString(n));
    list->setCurrentRow(0);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("&Aceptar"), w);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), w);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addWidget(list);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, w, [this, w, list] {
        // The row is read before close because closing leads to the window and its list being
        // deleted. With no selected row, nothing is saved.
        int index = list->currentRow();
        w->close();
        QPointer<PreviewWindowController> self(this);
        if (index >= 0)
            runCommand([self, index] {
                if (self) self->saveWith(static_cast<std::size_t>(index));
            });
    });
    QObject::connect(cancel, &QPushButton::clicked, w, [w] { w->close(); });
    showSubWindow(w);
}

bool PreviewWindowController::saveWith(std::size_t writer) {
    if (!chooser_) return false;
    // The preview stays open after a failed save, and an empty lastError shows nothing.
    if (!chooser_->saveAs(writer, *pages_)) {
        // Told here unless the chooser tells the user itself.
        if (!chooser_->lastError().empty() && !chooser_->showsErrors())
            tell(QString::fromStdString(chooser_->lastError()));
        return false;
    }
    outcome_ = Outcome::Saved;
    close();
    return true;
}

void PreviewWindowController::leave() { close(); }

void PreviewWindowController::runCommand(std::function<void()> f) {
    // runner_ may run the command later, which is why callers capture a QPointer instead of this.
    if (runner_)
        runner_(std::move(f));
    else
        f();
}

void PreviewWindowController::tell(const QString& text) {
    // lastMessage_ keeps the latest warning text after the box is gone.
    lastMessage_ = text;
    // Shown without waiting: the preview never runs an event loop of its own.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    // The box deletes itself when dismissed and does not block the caller.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void PreviewWindowController::keepNormalPlace() {
    // Its frame's corner, as move() takes it back, and the size inside the
    // frame, as resize() does: the corner inside the frame would move it
    // down by its title bar each time it opens.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        normal_ = QRect(pos(), size());
}

void PreviewWindowController::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // Each move of a normal window updates normal_.
    keepNormalPlace();
}

void PreviewWindowController::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Each resize of a normal window updates normal_.
    keepNormalPlace();
}

WindowPlacement PreviewWindowController::placement() const {
    WindowPlacement p;
    // When maximised or minimised, the last normal rectangle is stored instead, so reopening
    // restores a usable size. An invalid normal_ falls back to the current geometry.
    const QRect g = (isMaximized() || isMinimized()) && normal_.isValid() ? normal_ : QRect(pos(), size());
    p.x = g.x();
    p.y = g.y();
    p.width = g.width();
    p.height = g.height();
    p.maximized = isMaximized();
    p.minimized = isMinimized();
    return p;
}

void PreviewWindowController::showSubWindow(QWidget* w) {
    // raise and activateWindow bring the sub-window in front of the preview and give it keyboard
    // focus.
    w->show();
    w->raise();
    w->activateWindow();
}

void PreviewWindowController::closeEvent(QCloseEvent* e) {
    // The close is always accepted.
    e->accept();
    // The flag limits the placement save and the closed_ callback to the first close event.
    if (closedOnce_) return;
    closedOnce_ = true;
    if (options_.store) savePlacement(*options_.store, kPreviewSection, placement());
    // closed_ receives Printed or Saved when one succeeded, else the value outcome_ started with.
    if (closed_) closed_(outcome_);
}

}  // namespace tv::report
