/*
 * Checks how the program's arguments turn into one mode letter, and that a full-screen run without
 * screens returns. letter() runs once for each row of letter_data(). Together the rows set the
 * rule: the second character of the first argument after the program's name, in lower case, or
 * '\0' if there is none or it lies outside Latin-1.
 */
#include "fullscreen/qtmain.h"
#include "modeletter.h"
#include "modes.h"

#include <QtTest>

class tst_ModeLetter : public QObject
{
    Q_OBJECT

private slots:
    void letter_data();
    void letter();
    void fullScreenWithoutScreensEndsAtOnce();
};

void tst_ModeLetter::letter_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<char>("expected");

    const QString program = QStringLiteral("/usr/bin/Tarnwick");
    QTest::addRow("no argument") << QStringList{ program } << '\0';
    QTest::addRow("empty argument") << QStringList{ program, QString() } << '\0';
    QTest::addRow("one character") << QStringList{ program, QStringLiteral("s") } << '\0';
    QTest::addRow("/s") << QStringList{ program, QStringLiteral("/s") } << 's';
    QTest::addRow("/S") << QStringList{ program, QStringLiteral("/S") } << 's';
    QTest::addRow("-s") << QStringList{ program, QStringLiteral("-s") } << 's';
    QTest::addRow("/saver") << QStringList{ program, QStringLiteral("/saver") } << 's';
    QTest::addRow("first character ignored") << QStringList{ program, QStringLiteral("xs") } << 's';
    QTest::addRow("/p with handle") << QStringList{ program, QStringLiteral("/p"), QStringLiteral("1234") } << 'p';
    QTest::addRow("/P") << QStringList{ program, QStringLiteral("/P") } << 'p';
    QTest::addRow("/c") << QStringList{ program, QStringLiteral("/c") } << 'c';
    QTest::addRow("/c:1234") << QStringList{ program, QStringLiteral("/c:1234") } << 'c';
    // U+00C0 lowers to U+00E0, which still fits in one byte.
    QTest::addRow("Latin-1 capital lowered") << QStringList{ program, QStringLiteral("/\u00c0") } << char(0xe0);
    QTest::addRow("above U+00FF") << QStringList{ program, QStringLiteral("/\u0100") } << '\0';
    // The low byte of U+0441 is 0x41, the letter A: cutting the character down to a char would
    // give a letter here instead of '\0'.
    QTest::addRow("Cyrillic es looks like s") << QStringList{ program, QStringLiteral("/\u0441") } << '\0';
    // In UTF-16 the second character is the high surrogate 0xD83D, itself above U+00FF.
    QTest::addRow("surrogate pair") << QStringList{ program, QStringLiteral("/\U0001F525") } << '\0';
    QTest::addRow("only the first argument counts")
        << QStringList{ program, QStringLiteral("/x"), QStringLiteral("/s") } << 'x';
}

void tst_ModeLetter::letter()
{
    QFETCH(QStringList, arguments);
    QFETCH(char, expected);
    QCOMPARE(modeLetter(arguments), expected);
}

// With no screen nothing could ever end the event loop; the saver must not
// wait for it.
void tst_ModeLetter::fullScreenWithoutScreensEndsAtOnce()
{
    QList<QSharedPointer<QtMain>> windows;
    QCOMPARE(runFullScreen(windows, {}), 0);
    // The list goes in empty, so this shows that no window was added to it.
    QVERIFY(windows.isEmpty());
}

QTEST_MAIN(tst_ModeLetter)
#include "tst_modeletter.moc"
