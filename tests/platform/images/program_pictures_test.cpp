/*
 * Checks the built-in picture layer. Every icon name the windows ask for must resolve in any
 * letter case to an icon with 16 and 32 pixel sizes that draws a partial shape, and unknown names
 * must give null results from all four lookups. The background must be a JPEG that the picture
 * loader decodes to exactly the image programImage returns. Pixel checks convert to ARGB32 and
 * measure shares of pixels through small colour predicates, so they depend on clear hue margins
 * rather than exact colours.
 */
#include "platform/images/program_pictures.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/images/picture_loader.h"

namespace tv {
namespace {

// Share of pixels that are clearly of the given hue family.
double share(const QImage& img, bool (*is)(QRgb)) {
    // Counts only pixels with alpha above 200 that also pass the predicate, but divides by all
    // pixels, transparent ones included; in a 32 by 32 image, 82 such pixels give 82/1024, just
    // over 0.08.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qAlpha(c) > 200 && is(c)) ++n;
        }
    return double(n) / (img.width() * img.height());
}
// A channel must beat both others by more than 60, or by more than 80 for red, so greys and pale
// mixtures count as neither; for example (40, 200, 100) is greenish because 200 > 100 and 200 >
// 160.
bool greenish(QRgb c) { return qGreen(c) > qRed(c) + 60 && qGreen(c) > qBlue(c) + 60; }
bool reddish(QRgb c) { return qRed(c) > qGreen(c) + 80 && qRed(c) > qBlue(c) + 80; }
// Used with share to measure how much of a picture is covered at all, whatever its colour.
bool opaque(QRgb c) { return qAlpha(c) > 200; }

// Every picture name the windows use, in the spelling they use it.
const char* const kWindowNames[] = {
    "tq.ico",          "WAView.ico",      "WAINSERT.ICO",     "WAChange.ICO",      "WADELETE.ICO",    "WAClose.ico",
    "WAOk.ICO",        "WACancel.ico",    "RFind.ico",        "WAVCRDOWN.ICO",     "EXIT.ICO",        "PRINT.ICO",
    "QkQBE.ico",       "QkLoad.ico",      "productos.ico",    "proveedores.ico",   "ordencompra.ico", "entradas.ico",
    "iconosalida.ico", "LUPA.ICO",        "EXCEL.ICO",        "?TOOLBAR:INSERT",   "?TOOLBAR:CHANGE", "?TOOLBAR:DELETE",
    "?TOOLBAR:SELECT", "?TOOLBAR:BOTTOM", "?TOOLBAR:TOP",     "?TOOLBAR:PAGEDOWN", "?TOOLBAR:PAGEUP", "?TOOLBAR:DOWN",
    "?TOOLBAR:UP",     "?TOOLBAR:LOCATE", "?TOOLBAR:HISTORY", "?TOOLBAR:HELP",
};

std::string lower(std::string s) {
    // The cast through unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values, which it does not accept.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(ProgramIcons, EveryNameTheWindowsUseIsDrawnWhateverItsCase) {
    for (const char* name : kWindowNames) {
        SCOPED_TRACE(name);
        const QIcon icon = programIcon(name);
        // An ASSERT here returns from the whole test, so the names after the first missing icon go
        // unchecked.
        ASSERT_FALSE(icon.isNull());
        // The lower-cased spelling must also resolve, so lookups ignore case; isProgramPicture is
        // asked with the lower form for the same reason.
        EXPECT_FALSE(programIcon(lower(name)).isNull());
        EXPECT_TRUE(isProgramPicture(lower(name)));
        EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
        EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
        // Something is actually drawn, and not a filled square.
        const QImage img = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        // Coverage between 8% and 95% of the 32 by 32 pixmap rules out both an empty picture and a
        // filled square.
        const double covered = share(img, opaque);
        EXPECT_GT(covered, 0.08);
        EXPECT_LT(covered, 0.95);
        EXPECT_EQ(programPicture(name).size(), QSize(32, 32));
    }
    // The list the layer publishes covers the same names.
    for (const char* name : kWindowNames) {
        std::string n = name;
        // The published list holds toolbar entries without their leading '?'; std::find compares
        // exactly, so every other name must appear there in the same case the windows use.
        if (n.front() == '?') n.erase(0, 1);
        EXPECT_NE(std::find(programPictureNames().begin(), programPictureNames().end(), n), programPictureNames().end())
            << n;
    }
}

TEST(ProgramIcons, OkIsGreenAndCancelRed) {
    const QImage ok = programImage("waok.ico", 32).convertToFormat(QImage::Format_ARGB32);
    const QImage cancel = programImage("WACANCEL.ICO", 32).convertToFormat(QImage::Format_ARGB32);
    // Ok needs over 5% clearly green pixels and none clearly red, and Cancel the reverse, so the
    // two differ by hue alone.
    EXPECT_GT(share(ok, greenish), 0.05);
    EXPECT_EQ(share(ok, reddish), 0.0);
    EXPECT_GT(share(cancel, reddish), 0.05);
    EXPECT_EQ(share(cancel, greenish), 0.0);
    // programImage also draws at sizes other than 16 and 32, and the up and down arrows must not
    // come out as the same image.
    EXPECT_NE(programImage("?TOOLBAR:UP", 24), programImage("?TOOLBAR:DOWN", 24));
}

TEST(ProgramIcons, UnknownNamesGiveNothing) {
    // Covers an empty name, an unknown file, a name without extension, another background file and
    // an unknown toolbar entry.
    for (const char* name : {"", "nada.ico", "tq", "back02.jpg", "?TOOLBAR:NOPE"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isProgramPicture(name));
        EXPECT_TRUE(programIcon(name).isNull());
        EXPECT_TRUE(programPicture(name).isNull());
        EXPECT_TRUE(programImage(name).isNull());
    }
}

TEST(ProgramBackground, IsAJpegDecodedThroughTheLoader) {
    const std::vector<unsigned char>& jpeg = backgroundJpeg();
    // More than 1000 bytes rules out an empty or token buffer before the format is checked.
    ASSERT_GT(jpeg.size(), 1000u);
    // The format is found from the bytes themselves, not from any file name.
    EXPECT_EQ(detectPictureFormat(jpeg.data(), jpeg.size()), PictureFormat::Jpeg);
    const PictureResult again = decodePicture(jpeg.data(), jpeg.size());
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_EQ(again.image.size(), QSize(kBackgroundWidth, kBackgroundHeight));

    // Without a size, programImage returns the background at full size, pixel for pixel equal to
    // decoding the embedded bytes directly.
    const QImage img = programImage("BACK01.JPG");
    EXPECT_EQ(img.size(), QSize(1024, 768));
    EXPECT_EQ(img, again.image);
    EXPECT_EQ(programPicture("back01.jpg").size(), QSize(1024, 768));
    // Calm: pale overall, so windows stand out against it.
    EXPECT_GT(qGray(img.pixel(512, 40)), 170);
}

}  // namespace
}  // namespace tv
