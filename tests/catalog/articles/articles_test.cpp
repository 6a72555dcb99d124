// The article logic without windows, and the article form.
#include "tests/catalog/articles/articles_fixture.h"

#include "platform/ui/layout_audit.h"

namespace tv::catalog {
namespace {

using namespace articles_test;

// ----- pictures made here

using Bytes = std::vector<unsigned char>;

// Binary mode writes the bytes unchanged, with no newline translation.
void writeFile(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Left half red, right half blue. For w = 40, columns 0–19 are red and 20–39 are blue, so encoders
// get real content to keep.
QImage twoColours(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, x < w / 2 ? qRgb(220, 20, 20) : qRgb(20, 20, 200));
    return img;
}

// A GIF with a four-colour palette; a clear code every two pixels keeps the
// codes three bits wide.
Bytes makeGif(int w, int h) {
    // Little-endian 16-bit value: 0x0106 is pushed as 0x06 then 0x01.
    auto put16 = [](Bytes& b, unsigned v) {
        b.push_back(static_cast<unsigned char>(v & 0xFF));
        b.push_back(static_cast<unsigned char>(v >> 8));
    };
    Bytes b{'G', 'I', 'F', '8', '9', 'a'};
    put16(b, static_cast<unsigned>(w));
    put16(b, static_cast<unsigned>(h));
    b.insert(b.end(), {0x91, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0x2C});
    put16(b, 0);
    put16(b, 0);
    put16(b, static_cast<unsigned>(w));
    put16(b, static_cast<unsigned>(h));
    b.insert(b.end(), {0, 2});
    Bytes lzw;
    unsigned acc = 0;
    int bits = 0;
    // Packs each three-bit code from the lowest bit up and emits a byte whenever eight bits have
    // gathered. After three codes, nine bits are held: one byte goes out and one bit carries over.
    auto code = [&](unsigned v) {
        acc |= v << bits;
        bits += 3;
        while (bits >= 8) {
            lzw.push_back(static_cast<unsigned char>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    // Each even pixel is preceded by the clear code, and pixel n takes palette entry n % 4,
    // cycling through all four colours. For 6×4, that is 24 pixel codes plus 12 clear codes.
    for (int n = 0; n < w * h; ++n) {
        if (n % 2 == 0) code(4);
        code(static_cast<unsigned>(n % 4));
    }
    code(5);
    // Flushes a partial byte. For 6×4, 37 codes make 111 bits: 13 full bytes and 7 leftover bits,
    // so 14 bytes in all.
    if (bits > 0) lzw.push_back(static_cast<unsigned char>(acc & 0xFF));
    // Splits the data into blocks of at most 255 bytes, each prefixed by its length. The 14 bytes
    // of a 6×4 picture form one block.
    for (size_t i = 0; i < lzw.size(); i += 255) {
        const size_t len = std::min<size_t>(255, lzw.size() - i);
        b.push_back(static_cast<unsigned char>(len));
        b.insert(b.end(), lzw.begin() + static_cast<long>(i), lzw.begin() + static_cast<long>(i + len));
    }
    b.insert(b.end(), {0, 0x3B});
    return b;
}

// ---------------------------------------------------------------- without windows

TEST(ArticleLogic, StockOnHandIsExactAndRoundedHalfAwayFromZero) {
    struct Case {
        const char* opening;
        const char* in;
        const char* out;
        const char* stock;
    };
    // Stock is opening plus inputs minus outputs, shown to two places. For example, 10 + 5.5 −
    // 3.25 = 12.25, and 1 + 0 − 3.5 = −2.50. The case 0.1 + 0.2 = 0.30 shows the sum is decimal,
    // not binary floating point.
    const Case cases[] = {
        {"0", "0", "0", "0.00"},
        {"10", "5.5", "3.25", "12.25"},
        {"0.1", "0.2", "0", "0.30"},
        {"1", "0", "3.5", "-2.50"},
        {"999999999.99", "0", "0.01", "999999999.98"},
    };
    for (const Case& k : cases) {
        Record art(data::decl(TableId::Articulo).layout);
        art.set(artField("ART:ExistenciaAnterior"), Value(*Decimal::parse(k.opening)));
        art.set(artField("ART:Entradas"), Value(*Decimal::parse(k.in)));
        art.set(artField("ART:Salidas"), Value(*Decimal::parse(k.out)));
        EXPECT_EQ(StockOnHand(art).toFixed(2), k.stock) << k.opening << " + " << k.in << " - " << k.out;
    }
}

TEST(ArticleLogic, APicturePathThatDoesNotFitTheFieldIsRefusedNotCut) {
    // 255 characters come back whole, while 256 give no value at all instead of a shortened path.
    EXPECT_EQ(PicturePathToStore(std::string(255, 'a')), std::string(255, 'a'));
    EXPECT_EQ(PicturePathToStore(std::string(256, 'a')), std::nullopt);
}

TEST(ArticleLogic, TheFrameCanStartTheArticleList) {
    RegisterArticleProcedures();
    EXPECT_TRUE(app::IsRegistered("BrowseArticulo"));
}

// ---------------------------------------------------------------- the form

TEST_F(ArticlesTest, TheFormAddsAnArticleWithANewUnitBrandAndCategoryThroughTheAddForms) {
    ProcRun& r = start(UpdateArticulo, kInsert, prepareInsert());
    ui::Window* w = waitTop(r, QStringLiteral("Altas"));
    ASSERT_NE(w, nullptr);
    // Typing a name the combo does not list and pressing Return opens that catalogue's own insert
    // form over the article form.
    type(w, af::kNoArt, QStringLiteral("1001"));
    type(w, af::kDescripcion, QStringLiteral("Taladro"));
    struct Case {
        int combo;
        QString name;
        TableId table;
        const char* nameField;
    };
    const Case cases[] = {
        {af::kUm, QStringLiteral("Pieza"), TableId::Unidades, "UNI:UM"},
        {af::kMarca, QStringLiteral("Truper"), TableId::Marcas, "MAR:Marca"},
        {af::kCategoria, QStringLiteral("Herramientas"), TableId::CatArticulos, "CAR:Descripcion"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        type(w, k.combo, k.name);
        QTest::keyClick(w->at(k.combo).widget(), Qt::Key_Return);
        // The catalogue's own form opens as an insert with the name typed in.
        ui::Window* add = waitTop(r, QStringLiteral("Altas"), w);
        ASSERT_NE(add, nullptr);
        // The catalogue tables start empty, so each new entry takes code 1. That is why the combo
        // shows "1 - " plus the name and the stored article fields read "1".
        EXPECT_EQ(add->at(kCatName).text(), k.name);
        click(add, kCatOk);
        // Without `notThis`, this wait accepts the article form again once the add form has
        // closed.
        ASSERT_NE(waitTop(r, QStringLiteral("Altas")), nullptr);
        ASSERT_EQ(r.top(), w);
        EXPECT_EQ(w->at(k.combo).as<QComboBox>()->currentText(), QStringLiteral("1 - ") + k.name);
        EXPECT_EQ(storedIn(k.table, 1, k.nameField), k.name.toStdString());
    }
    click(w, af::kOk);
    ASSERT_TRUE(waitDone(r));
    EXPECT_EQ(r.response, kCompleted);
    EXPECT_TRUE(presenter.empty());
    EXPECT_EQ(stored(1001, "ART:Descripcion"), "Taladro");
    EXPECT_EQ(stored(1001, "ART:UM"), "1");
    EXPECT_EQ(stored(1001, "ART:Marca"), "1");
    EXPECT_EQ(stored(1001, "ART:categoria"), "1");
}

// The codes an article holds are kept even when their entry was deleted:
// shown as the code alone, stored back, and an untouched form closes
// without a question. Two entries of one name are told apart by their
// codes, listed in code order, and each can be picked.
TEST_F(ArticlesTest, TheCombosKeepCodesOfDeletedEntriesAndTellEqualNamesApart) {
    // Inserts the names in the order given, so the three brands get codes 1, 2 and 3. Both
    // "Truper" entries are then told apart only by code.
    auto catalogue = [this](TableId t, const char* nameField, const std::vector<std::string>& names) {
        onThread([&] {
            data::TableGateway& g = data::tables().gateway(t);
            for (const std::string& n : names) {
                ASSERT_EQ(g.PrepareNewRecord(), data::kDone);
                g.BUFFER.set(data::decl(t).fieldIndex(nameField), Value(n));
                ASSERT_EQ(g.InsertRecord(), data::kDone);
            }
        });
    };
    catalogue(TableId::Marcas, "MAR:Marca", {"Truper", "Truper", "Urrea"});
    catalogue(TableId::Unidades, "UNI:UM", {"Pieza"});
    seed({500, "Pinzas"});
    onThread([] {
        data::TableGateway& g = data::tables().ArticuloTableGateway();
        g.BUFFER.clear();
        g.BUFFER.set(artField("ART:NoArt"), Value(500));
        ASSERT_EQ(g.ReadByKey("ART:KeyNoArt"), data::kDone);
        g.BUFFER.set(artField("ART:Marca"), Value(7));  // no brand 7
        g.BUFFER.set(artField("ART:UM"), Value(1));
        g.BUFFER.set(artField("ART:categoria"), Value(4));  // no category at all
        ASSERT_EQ(g.UpdateRecord(), data::kDone);
    });
    // Untouched: no question, nothing changes.
    ProcRun& r = start(UpdateArticulo, kChange, readArticle(500));
    ui::Window* w = waitTop(r, QStringLiteral("Modificaciones"));
    ASSERT_NE(w, nullptr);
    auto* brand = w->at(af::kMarca).as<QComboBox>();
    EXPECT_EQ(brand->currentText(), QStringLiteral("7"));
    EXPECT_EQ(w->at(af::kCategoria).as<QComboBox>()->currentText(), QStringLiteral("4"));
    EXPECT_EQ(w->at(af::kUm).as<QComboBox>()->currentText(), QStringLiteral("1 - Pieza"));
    // Only the three stored brands are listed. The held code 7 is shown as text without becoming
    // an item.
    ASSERT_EQ(brand->count(), 3);
    EXPECT_EQ(brand->itemText(0), QStringLiteral("1 - Truper"));
    EXPECT_EQ(brand->itemText(1), QStringLiteral("2 - Truper"));
    EXPECT_EQ(brand->itemText(2), QStringLiteral("3 - Urrea"));
    click(w, af::kCancel);
    ASSERT_TRUE(waitDone(r));
    EXPECT_TRUE(presenter.empty()) << "no discard-changes question on an untouched form";

    // Saved after another change: the codes stay.
    ProcRun& r2 = start(UpdateArticulo, kChange, readArticle(500));
    w = waitTop(r2, QStringLiteral("Modificaciones"));
    ASSERT_NE(w, nullptr);
    type(w, af::kDescripcion, QStringLiteral("Pinzas de presion"));
    click(w, af::kOk);
    ASSERT_TRUE(waitDone(r2));
    EXPECT_EQ(r2.response, kCompleted);
    EXPECT_EQ(stored(500, "ART:Marca"), "7");
    EXPECT_EQ(stored(500, "ART:categoria"), "4");

    // The second of two equal names is picked.
    ProcRun& r3 = start(UpdateArticulo, kChange, readArticle(500));
    w = waitTop(r3, QStringLiteral("Modificaciones"));
    ASSERT_NE(w, nullptr);
    brand = w->at(af::kMarca).as<QComboBox>();
    // Picks the second "Truper" by index, then tabs off the combo as a user leaving it would,
    // before pressing OK.
    brand->setFocus();
    brand->setCurrentIndex(1);
    QTest::keyClick(brand, Qt::Key_Tab);
    settle();
    click(w, af::kOk);
    ASSERT_TRUE(waitDone(r3));
    EXPECT_EQ(stored(500, "ART:Marca"), "2");
    EXPECT_TRUE(presenter.empty());
}

TEST_F(ArticlesTest, ADuplicateOrZeroArticleNumberIsRefusedAndTheFormStaysOpen) {
    seed({100, "Martillo", ""});
    ProcRun& r = start(UpdateArticulo, kInsert, prepareInsert());
    ui::Window* w = waitTop(r, QStringLiteral("Altas"));
    ASSERT_NE(w, nullptr);
    type(w, af::kDescripcion, QStringLiteral("Serrucho"));
    struct Case {
        QString number;
        std::vector<int> messages;  // shown by this attempt
        bool beeps;
    };
    // Each attempt is made on the same open form. The table's refusal of number 100 shows message
    // 15 without a beep. Zero and an empty number beep and put the focus back on the number entry.
    const Case cases[] = {
        {QStringLiteral("100"), {15}, false},  // the table refuses the repeated key
        {QStringLiteral("0"), {}, true},       // required: zero is no number
        {QString(), {}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number.toStdString());
        // Cleared before each attempt, so `shownNumbers` lists only what that attempt showed.
        presenter.clear();
        const int beeps = ui::beepCount();
        type(w, af::kNoArt, k.number);
        // Typing an empty string selects the text but replaces nothing, so the entry is emptied
        // explicitly.
        if (k.number.isEmpty()) w->at(af::kNoArt).as<QLineEdit>()->clear();
        click(w, af::kOk);
        idle(r);
        EXPECT_FALSE(r.done);
        EXPECT_EQ(shownNumbers(), k.messages);
        EXPECT_EQ(ui::beepCount() > beeps, k.beeps);
        if (k.beeps) {
            EXPECT_TRUE(w->at(af::kNoArt).hasFocus());
        }
    }
    type(w, af::kNoArt, QStringLiteral("101"));
    click(w, af::kOk);
    ASSERT_TRUE(waitDone(r));
    EXPECT_EQ(r.response, kCompleted);
    EXPECT_EQ(stored(101, "ART:Descripcion"), "Serrucho");
    EXPECT_EQ(stored(100, "ART:Descripcion"), "Martillo");
    EXPECT_EQ(count(TableId::Articulo), 2);
}

TEST_F(ArticlesTest, TheStockOnHandIsShownAndViewModeChangesNothing) {
    seed({7, "Pintura", "", "", "10", "5.5", "3.25", "lata de un litro"});
    struct Case {
        uint8_t request;
        const char* caption;
        const char* stock;
    };
    // An insert starts at stock 0.00. A stored article shows 10 + 5.5 − 3.25 = 12.25.
    const Case cases[] = {
        {kInsert, "Altas", "0.00"},
        {kChange, "Modificaciones", "12.25"},
        {kView, "Consulta", "12.25"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.caption);
        ProcRun& r = start(UpdateArticulo, k.request, k.request == kInsert ? prepareInsert() : readArticle(7));
        ui::Window* w = waitTop(r, QString::fromUtf8(k.caption));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->at(af::kExistencia).text(), QString::fromUtf8(k.stock));
        EXPECT_TRUE(w->at(af::kExistencia).readOnly());
        EXPECT_TRUE(w->at(af::kEntradas).readOnly());
        const bool view = k.request == kView;
        // The key of a stored article stays as it is.
        EXPECT_EQ(w->at(af::kNoArt).disabled(), k.request == kChange);
        for (int c : {af::kNoArt, af::kDescripcion, af::kCodigoBarras, af::kModelo, af::kMaximo, af::kPicturePath})
            EXPECT_EQ(w->at(c).readOnly(), view || (c == af::kNoArt && k.request == kChange)) << c;
        for (int c : {af::kUm, af::kMarca, af::kCategoria, af::kPictureButton})
            EXPECT_EQ(w->at(c).disabled(), view) << c;
        if (view) {
            EXPECT_EQ(w->at(af::kNotas).text(), QStringLiteral("lata de un litro"));
            // The keystrokes land in a read-only entry, and OK in view mode still ends as
            // cancelled. The description read back afterwards is unchanged.
            QTest::keyClicks(w->at(af::kDescripcion).widget(), QStringLiteral("zzz"));
            click(w, af::kOk);
            ASSERT_TRUE(waitDone(r));
            EXPECT_EQ(r.response, kCancelled) << "view always answers cancelled";
        } else {
            click(w, af::kCancel);
            ASSERT_TRUE(waitDone(r));
        }
    }
    EXPECT_EQ(stored(7, "ART:Descripcion"), "Pintura");
    EXPECT_EQ(stored(7, "ART:Entradas"), "5.5");
    EXPECT_EQ(count(TableId::Articulo), 1);
    EXPECT_TRUE(presenter.empty());
}

// The widest numbers the article's fields hold show whole in the form: its
// number, its stock levels (-999,999,999.99, where they are typed too) and
// its stock, each at the entry's own size, and its brand's code before a
// name too long for the combo.
TEST_F(ArticlesTest, TheWidestNumbersItsFieldsHoldShowWholeInTheForm) {
    // Eleven nines is the widest article number checked. The brand code is the largest signed
    // 32-bit value.
    const long long no = 99999999999LL, brand = 2147483647LL;
    const std::string least = "-999,999,999.99", most = "999,999,999.99";
    // Stock is −999,999,999.99 + 999,999,999.99 − 999,999,999.99 = −999,999,999.99, the widest
    // negative value the form shows.
    seed({no, "Pintura", "", "", "-999999999.99", "999999999.99", "999999999.99"});
    onThread([&] {
        // The brand's numbered code as given.
        data::TableGateway& b = data::tables().gateway(TableId::Marcas);
        ASSERT_EQ(b.UseOnDemand(), data::kDone);
        b.BUFFER.clear();
        b.BUFFER.set(data::decl(TableId::Marcas).fieldIndex("MAR:Codigo"), Value(brand));
        b.BUFFER.set(data::decl(TableId::Marcas).fieldIndex("MAR:Marca"), Value("FERRETERA DEL NORTE SUCURSAL CENTRO"));
        // The insert keeps the brand code set in the buffer instead of taking the next number.
        ASSERT_TRUE(b.file()->insert(b.BUFFER, storage::Table::Numbering::Keep).ok());
        data::TableGateway& g = data::tables().ArticuloTableGateway();
        ASSERT_NO_FATAL_FAILURE(readArticle(no)());
        for (const char* f : {"ART:StockMaximo", "ART:StockMinimo", "ART:StockIdeal"})
            g.BUFFER.set(artField(f), Value(*Decimal::parse("-999999999.99")));
        g.BUFFER.set(artField("ART:Marca"), Value(brand));
        ASSERT_EQ(g.UpdateRecord(), data::kDone);
    });
    for (const uint8_t request : {kChange, kView}) {
        ProcRun& r = start(UpdateArticulo, request, readArticle(no));
        ui::Window* w = waitTop(r, QString::fromUtf8(request == kChange ? "Modificaciones" : "Consulta"));
        ASSERT_NE(w, nullptr);
        const std::pair<int, std::string> shown[] = {
            {af::kNoArt, "99999999999"}, {af::kMaximo, least}, {af::kMinimo, least},    {af::kIdeal, least},
            {af::kEntradas, most},       {af::kSalidas, most}, {af::kExistencia, least}};
        for (const auto& [control, text] : shown) {
            auto* e = w->at(control).as<QLineEdit>();
            ASSERT_NE(e, nullptr) << control;
            EXPECT_EQ(e->text().trimmed().toStdString(), text) << control;
            // An entry the user types in keeps its font: it must have the room.
            EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text().trimmed()), ui::entryTextRoom(*e))
                << request << " " << control;
        }
        QLineEdit* brandShown = w->at(af::kMarca).as<QComboBox>()->lineEdit();
        EXPECT_EQ(brandShown->text(), QStringLiteral("2147483647 - FERRETERA DEL NORTE SUCURSAL CENTRO"));
        // The cursor at 0 means the start of the combined text is what shows when the name is too
        // long for the combo.
        EXPECT_EQ(brandShown->cursorPosition(), 0) << "shown from its start";
        click(w, af::kCancel);
        ASSERT_TRUE(waitDone(r));
    }
}

TEST_F(ArticlesTest, StoredPicturesAreShownAndABadOneSaysWhy) {
    const QImage img = twoColours(40, 30);
    const std::vector<unsigned char> jpeg = encodeJpeg(img);
    ASSERT_FALSE(jpeg.empty());
    writeFile(dir.file("foto.jpg"), jpeg);
    ASSERT_TRUE(img.save(QString::fromStdString(dir.file("foto.bmp").string()), "BMP"));
    writeFile(dir.file("foto.gif"), makeGif(6, 4));
    // The first half of a valid JPEG, so the file exists but cannot be decoded.
    writeFile(dir.file("rota.jpg"), Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)));
    struct Case {
        std::string path;
        QSize size;  // of the picture shown; empty: none
        const char* message;
    };
    const Case cases[] = {
        {dir.file("foto.jpg").string(), QSize(40, 30), ""},
        {dir.file("foto.bmp").string(), QSize(40, 30), ""},
        {dir.file("foto.gif").string(), QSize(6, 4), ""},
        {dir.file("rota.jpg").string(), {}, picture_errors::kDamaged},
        {dir.file("no_existe.jpg").string(), {}, picture_errors::kMissing},
        {"", {}, ""},
    };
    long long no = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        // Each case seeds a new article number. `no++` reads the current number before moving on
        // to the next case.
        seed({no, "Articulo", "", k.path});
        ProcRun& r = start(UpdateArticulo, kView, readArticle(no++));
        ui::Window* w = waitTop(r, QStringLiteral("Consulta"));
        ASSERT_NE(w, nullptr);
        const QPixmap shown = w->at(af::kPicture).as<QLabel>()->pixmap();
        EXPECT_EQ(shown.isNull() ? QSize() : shown.size(), k.size);
        EXPECT_EQ(w->at(af::kPictureMessage).text(), QString::fromUtf8(k.message));
        EXPECT_EQ(w->at(af::kPicturePath).text().toStdString(), k.path) << "the stored path stays as it is";
        click(w, af::kCancel);
        ASSERT_TRUE(waitDone(r));
    }
}

TEST_F(ArticlesTest, ThePictureChooserStoresTheChosenFileAndACancelKeepsThePath) {
    const QImage img = twoColours(20, 10);
    writeFile(dir.file("antes.jpg"), encodeJpeg(img));
    fs::create_directory(dir.file("fotos"));
    const fs::path bmp = dir.file("fotos") / "nueva.bmp";
    ASSERT_TRUE(img.save(QString::fromStdString(bmp.string()), "BMP"));
    seed({5, "Taladro", "", dir.file("antes.jpg").string()});
    const fs::path cwd = fs::current_path();
    ProcRun& r = start(UpdateArticulo, kChange, readArticle(5));
    ui::Window* w = waitTop(r, QStringLiteral("Modificaciones"));
    ASSERT_NE(w, nullptr);
    // Polls the open dialogs until a visible file dialog appears, and returns the last one found,
    // or nullptr on timeout.
    auto dialog = [] {
        QFileDialog* found = nullptr;
        runFor([&] {
            for (QWidget* d : ui::openDialogs())
                if (auto* f = qobject_cast<QFileDialog*>(d); f != nullptr && f->isVisible()) found = f;
            return found != nullptr;
        });
        return found;
    };
    struct Case {
        bool choose;
        fs::path expected;
    };
    // The first round picks the BMP in a subfolder. The second cancels, and the path chosen in the
    // first round must stay.
    const Case cases[] = {{true, bmp}, {false, bmp}};
    for (const Case& k : cases) {
        // Posts the button's accepted event straight to the window instead of clicking it.
        w->post({EventKind::Accepted, af::kPictureButton});
        QFileDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Select A File"));
        EXPECT_EQ(d->nameFilters(),
                  (QStringList{QStringLiteral("Imagenes (*.jpg)"), QStringLiteral("Archivos BMP (*.bmp)"),
                               QStringLiteral("Archivos GIF (*.gif)")}));
        if (k.choose) {
            d->setDirectory(QString::fromStdString(bmp.parent_path().string()));
            d->selectNameFilter(QStringLiteral("Archivos BMP (*.bmp)"));
            d->selectFile(QString::fromStdString(bmp.string()));
            // Closes the dialog as accepted with the BMP filter and file already selected.
            static_cast<QDialog*>(d)->done(QDialog::Accepted);
        } else {
            d->reject();
        }
        idle(r);
        EXPECT_EQ(w->at(af::kPicturePath).text().toStdString(), k.expected.string());
        // Both rounds show the 20×10 picture: first the chosen BMP, then the same one kept after
        // the cancel.
        EXPECT_EQ(w->at(af::kPicture).as<QLabel>()->pixmap().size(), QSize(20, 10));
        EXPECT_EQ(fs::current_path(), cwd) << "the working folder, where the tables are, stays";
    }
    click(w, af::kOk);
    ASSERT_TRUE(waitDone(r));
    EXPECT_EQ(r.response, kCompleted);
    // The chosen file's full path is what OK stores in the article.
    EXPECT_EQ(stored(5, "ART:FOTOGRAFIA"), bmp.string());
}

}  // namespace
}  // namespace tv::catalog
