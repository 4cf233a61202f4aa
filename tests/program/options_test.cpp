/*
 * Checks ParseOptions with a Qt data-driven test. Each row of commandLineIsReadInOrder_data gives
 * the arguments and what should result from them: the action, the card choice, the signal
 * description or the start of the complaint, and the crystal offset. commandLineIsReadInOrder
 * turns the arguments into C strings, parses them and compares each field. The rows cover options
 * given after = or as the next argument, the last signal winning, help after a valid option, the
 * first bad argument deciding the outcome, and options that only the simulated card accepts.
 */
#include "program/options.h"

#include <QObject>
#include <QStringList>
#include <QTest>
#include <string>
#include <vector>

namespace carvelo::testing {

using Action = StartUpOptions::Action;

// QTEST_GUILESS_MAIN below runs each private slot as a test, and the _data slot feeds its rows to
// the slot of the same name without the suffix.
class OptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void commandLineIsReadInOrder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("realCard");
    // The simulated signal's description, or the start of the complaint.
    QTest::addColumn<QString>("said");
    QTest::addColumn<double>("crystalErrorPpm");
    // Text of a default-built SignalSource; every row that gives no --signal option and parses
    // must describe exactly this.
    const QString defaultSignal = QString::fromStdString(SignalSource{}.Describe());
    // Adds one named row. The action goes in as int because that column is declared int, and
    // crystalErrorPpm defaults to 0.0, which every row without --ecart-quartz expects.
    const auto row = [](const char* name, QStringList arguments, Action action, bool realCard,
                        QString said, double crystalErrorPpm = 0.0) {
      QTest::newRow(name) << arguments << static_cast<int>(action) << realCard << said
                          << crystalErrorPpm;
    };
    row("no option", {}, Action::Run, false, defaultSignal);
    row("real card", {"--carte-reelle"}, Action::Run, true, defaultSignal);
    row("signal after =", {"--signal=square:50"}, Action::Run, false, "carré 50 Hz, 5 V crête");
    row("signal as the next argument", {"--signal", "constant:2.5"}, Action::Run, false,
        "tension continue de 2,5 V");
    // Both signals parse and the later one replaces the earlier, so only the triangle is
    // described.
    row("last signal wins", {"--signal=square", "--signal=triangle:10:1"}, Action::Run, false,
        "triangle 10 Hz, 1 V crête");
    row("help", {"--help"}, Action::Help, false, defaultSignal);
    row("short help", {"-h"}, Action::Help, false, defaultSignal);
    // Help wins after a valid option, but the option already read stays set, so realCard is true
    // here.
    row("help after a valid option", {"--carte-reelle", "--help"}, Action::Help, true,
        defaultSignal);
    row("version", {"--version"}, Action::Version, false, defaultSignal);
    row("unknown option", {"--carte"}, Action::Invalid, false, "option inconnue « --carte »");
    // Arguments are read in order and the first unknown one ends the parse, so the later --help
    // never counts.
    row("unknown option before help", {"-x", "--help"}, Action::Invalid, false,
        "option inconnue « -x »");
    row("option glued to signal", {"--signalsine"}, Action::Invalid, false,
        "option inconnue « --signalsine »");
    row("argument", {"sine"}, Action::Invalid, false, "argument inattendu « sine »");
    row("signal missing", {"--signal"}, Action::Invalid, false, "l'option « --signal » demande");
    row("signal malformed", {"--signal=sine:fast"}, Action::Invalid, false,
        "signal incorrect « sine:fast »");
    // An invalid parse reports realCard false even though --carte-reelle was read first. The
    // crystal row below shows that the order of the two options does not change the refusal.
    row("signal on the real card", {"--carte-reelle", "--signal=sine"}, Action::Invalid, false,
        "l'option « --signal » ne vaut que pour la carte simulée");
    row("crystal after =", {"--ecart-quartz=-250.5"}, Action::Run, false, defaultSignal, -250.5);
    // A comma is read as the decimal separator just like a point, giving the same -250.5.
    row("crystal with a decimal comma", {"--ecart-quartz=-250,5"}, Action::Run, false,
        defaultSignal, -250.5);
    row("signal with decimal commas", {"--signal=constant:-2,5"}, Action::Run, false,
        "tension continue de -2,5 V");
    row("crystal as the next argument", {"--ecart-quartz", "1000", "--signal=square:50"},
        Action::Run, false, "carré 50 Hz, 5 V crête", 1000.0);
    // Offsets from -1000 to 1000 ppm are accepted, so -1001 is one past the lower end.
    row("crystal beyond a thousand", {"--ecart-quartz=-1001"}, Action::Invalid, false,
        "écart de quartz « -1001 » incorrect ; de -1000 à 1000 ppm");
    row("crystal in words", {"--ecart-quartz", "vite"}, Action::Invalid, false,
        "écart de quartz « vite » incorrect");
    row("crystal missing", {"--ecart-quartz"}, Action::Invalid, false,
        "l'option « --ecart-quartz » demande un nombre");
    row("crystal on the real card", {"--ecart-quartz=5", "--carte-reelle"}, Action::Invalid, false,
        "l'option « --ecart-quartz » ne vaut que pour la carte simulée");
  }

  void commandLineIsReadInOrder() {
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(bool, realCard);
    QFETCH(QString, said);
    QFETCH(double, crystalErrorPpm);
    // All strings are stored before any pointer is taken. Pushing into texts while collecting
    // c_str() pointers could reallocate the vector and leave earlier pointers dangling.
    std::vector<std::string> texts;
    for (const QString& argument : arguments) texts.push_back(argument.toStdString());
    std::vector<const char*> pointers;
    for (const std::string& text : texts) pointers.push_back(text.c_str());

    const StartUpOptions options = ParseOptions(pointers);

    QCOMPARE(static_cast<int>(options.action), action);
    QCOMPARE(options.realCard, realCard);
    // Compared exactly: -250.5 and 1000.0 are exact in binary floating point.
    QCOMPARE(options.crystalErrorPpm, crystalErrorPpm);
    // An error need only start with the expected text, so complaints may carry more after it; a
    // run must describe its signal exactly.
    if (options.action == Action::Invalid) {
      QVERIFY2(QString::fromStdString(options.error).startsWith(said), options.error.c_str());
    } else {
      QCOMPARE(QString::fromStdString(options.source.Describe()), said);
    }
  }
};

}  // namespace carvelo::testing

// Runs the tests without a GUI application. The .moc include supplies the meta-object code that
// Q_OBJECT needs for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(carvelo::testing::OptionsTest)
#include "options_test.moc"
