// Every text the user reads: Qt's own in French, and the credits whole on
// their three lines.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <memory>

#include "simulator/signal_source.h"
#include "windows/info.h"
#include "windows/look.h"
#include "windows/start_up.h"

namespace carvelo::testing {

class TextsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    UseClassicLook(*qApp);
    QVERIFY(UseFrenchQtTexts(*qApp));
  }

  void qtsOwnTextsAreFrench() {
    QLineEdit field;
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions())
      entries << action->text().remove('&').section('\t', 0, 0);
    QVERIFY2(entries.contains("Copier"), qPrintable(entries.join(", ")));
    QVERIFY2(entries.contains("Tout sélectionner"), qPrintable(entries.join(", ")));

    QMessageBox box(QMessageBox::Question, "Carvelo", "?", QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove('&'), "Annuler");
  }

  void creditsKeepToTheirThreeLines_data() {
    QTest::addColumn<QString>("signal");
    QTest::newRow("default signal") << "sine";
    QTest::newRow("longest signal") << "triangle:99999.99:99.99:-99.99";
  }

  // Each credit holds on one line of the 197-pixel text box, a long one cut
  // short and given whole in the tooltip, and the version line is there.
  void creditsKeepToTheirThreeLines() {
    QFETCH(QString, signal);
    const auto source = ParseSignalSource(signal.toStdString());
    QVERIFY(source);
    const CardCredit credit = SimulatedCardCredit(*source);
    QWidget owner;
    TForm3 info(credit, &owner);
    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&info));
    auto* memo = info.findChild<QTextEdit*>("Memo1");

    QTextDocument* document = memo->document();
    document->documentLayout()->documentSize();
    QCOMPARE(document->blockCount(), 3);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
      QCOMPARE(block.layout()->lineCount(), 1);
    }
    QVERIFY(document->lastBlock().text().startsWith("Carvelo "));
    QCOMPARE(document->firstBlock().text(), credit.card);
    const QString shown = document->firstBlock().next().text();
    if (shown == credit.detail) {
      QVERIFY(memo->toolTip().isEmpty());
    } else {
      QVERIFY(shown.endsWith(QChar(0x2026)));
      QVERIFY(memo->toolTip().contains(credit.detail));
    }
  }
};

}  // namespace carvelo::testing

QTEST_MAIN(carvelo::testing::TextsTest)
#include "texts_test.moc"
