// Every text the user reads: Qt's own in French, and the credits whole on
// their three lines.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolTip>
#include <algorithm>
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

  // A long tooltip shows on lines the eye can follow, filled with whole
  // words up to ToolTipCharacters average characters, its own line breaks
  // kept; a word longer than a line stands alone; a short one shows as it
  // is. Every widget's, as the "i" of the main window's timing report.
  void longToolTipsShowOnReadableLines() {
    const QFont font = QToolTip::font();
    const QFontMetricsF metrics(font);
    const qreal widest = ToolTipWidth(font);
    const QString path = "/" + QString("dossier/").repeated(15) + "mesure.csv";
    const QString report =
        "Cadence perdue : 12 périodes perdues en 3 trous ; le plus long : 8 périodes avant "
        "l'échantillon 120345 ; durée mesurée 8,000480 s pour 8 s prévues. Horloge de la carte "
        ": +0,4 ppm par rapport à l'ordinateur.\nSignal ouvert depuis « " +
        path + " ».";
    const QString readable = ReadableToolTip(report, font);
    const QStringList lines = readable.split('\n');
    QVERIFY2(lines.size() >= 4, qPrintable(readable));
    QCOMPARE(QString(readable).replace('\n', ' '), QString(report).replace('\n', ' '));
    QVERIFY(lines.contains(path));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QString& line = lines[i];
      if (line == path) continue;
      QVERIFY2(metrics.horizontalAdvance(line) <= widest, qPrintable(line));
      // Filled: the next line's first word would not have fitted.
      const bool ownBreak = line.endsWith("l'ordinateur.");
      if (i + 1 < lines.size() && !ownBreak) {
        const QString more = line + ' ' + lines[i + 1].section(' ', 0, 0);
        QVERIFY2(metrics.horizontalAdvance(more) > widest, qPrintable(more));
      }
    }
    QVERIFY(std::any_of(lines.begin(), lines.end(),
                        [](const QString& line) { return line.endsWith("l'ordinateur."); }));
    const QString brief = "Tracé du signal (Ctrl+T)";
    QCOMPARE(ReadableToolTip(brief, font), brief);

    QLabel info("i");
    info.setToolTip(report);
    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&info));
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), info.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&info, &help);
    QCOMPARE(QToolTip::text(), readable);
  }
};

}  // namespace carvelo::testing

QTEST_MAIN(carvelo::testing::TextsTest)
#include "texts_test.moc"
