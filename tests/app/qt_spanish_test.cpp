/*
 * Checks that installing Qt's Spanish texts turns QFileDialog's "&Open" into "&Abrir".
 */
#include "app/qt_spanish.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

namespace tv::app {
namespace {

TEST(QtSpanish, TheFileDialogsTextsAreSpanish) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // The application object exists while the translations are installed and looked up.
    QCoreApplication app(argc, argv);
    ASSERT_TRUE(InstallQtSpanishTexts()) << "qt6-translations-l10n is installed by scripts/deps.sh";
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Abrir"));
}

}  // namespace
}  // namespace tv::app
