/*
 * Checks two static functions of QtSettings: one reads a date from text laid out as the compiler's
 * __DATE__, the other words a build date as a sentence. Each _data slot fills a table, and Qt Test
 * runs the slot of the same name once for each row. The current day and the locale are passed in
 * as arguments, so the expected sentences hold on any day.
 */
#include "dialogs/qtsettings.h"

#include <QLocale>
#include <QtTest>

class tst_BuildText : public QObject
{
    Q_OBJECT

private slots:
    void dateFromString_data();
    void dateFromString();
    void buildText_data();
    void buildText();
};

void tst_BuildText::dateFromString_data()
{
    QTest::addColumn<QString>("dateString");
    QTest::addColumn<QDate>("expected");

    QTest::addRow("two-digit day") << QStringLiteral("Aug 12 2020") << QDate(2020, 8, 12);
    // __DATE__ pads a day below 10 with a space, not a zero, so two spaces follow the month.
    QTest::addRow("one-digit day, two spaces") << QStringLiteral("Aug  2 2020") << QDate(2020, 8, 2);
    QTest::addRow("January") << QStringLiteral("Jan 31 1999") << QDate(1999, 1, 31);
    QTest::addRow("December") << QStringLiteral("Dec  1 2031") << QDate(2031, 12, 1);
    QTest::addRow("leap day") << QStringLiteral("Feb 29 2024") << QDate(2024, 2, 29);
    // From here on the text can't be read, and a null date is expected. Month names match by exact
    // case.
    QTest::addRow("month in lower case") << QStringLiteral("aug 12 2020") << QDate();
    QTest::addRow("unknown month") << QStringLiteral("Okt 12 2020") << QDate();
    QTest::addRow("too few parts") << QStringLiteral("Aug 12") << QDate();
    QTest::addRow("empty") << QString() << QDate();
}

void tst_BuildText::dateFromString()
{
    QFETCH(QString, dateString);
    QFETCH(QDate, expected);
    QCOMPARE(QtSettings::dateFromString(dateString), expected);
}

void tst_BuildText::buildText_data()
{
    QTest::addColumn<QDate>("built");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    const QDate built(2020, 8, 12);
    QTest::addRow("today") << built << built << english
                           << QStringLiteral("Built today, Wednesday, 12 August 2020");
    QTest::addRow("yesterday") << built << built.addDays(1) << english
                               << QStringLiteral("Built yesterday, Wednesday, 12 August 2020");
    // Only differences of 0 and 1 have words of their own; other counts go at the end of the
    // sentence.
    QTest::addRow("two days") << built << built.addDays(2) << english
                              << QStringLiteral("Built on Wednesday, 12 August 2020, 2 days ago");
    QTest::addRow("five days") << built << built.addDays(5) << english
                               << QStringLiteral("Built on Wednesday, 12 August 2020, 5 days ago");
    // A build date after today keeps its sign: -3 takes the counted form.
    QTest::addRow("a clock three days early") << built << built.addDays(-3) << english
                                              << QStringLiteral("Built on Wednesday, 12 August 2020, -3 days ago");
    // One day to 1 January 2024, then the 366 days of that leap year: 367.
    QTest::addRow("across a leap year") << QDate(2023, 12, 31) << QDate(2025, 1, 1) << english
                                        << QStringLiteral("Built on Sunday, 31 December 2023, 367 days ago");
    QTest::addRow("one-digit day") << QDate(2020, 8, 2) << QDate(2020, 8, 2) << english
                                   << QStringLiteral("Built today, Sunday, 2 August 2020");
    // The locale supplies only the names; the wording and the order of day, month and year stay as
    // in English.
    QTest::addRow("German names") << built << built.addDays(5) << QLocale(QLocale::German, QLocale::Germany)
                                  << QStringLiteral("Built on Mittwoch, 12 August 2020, 5 days ago");
    QTest::addRow("French names") << QDate(2021, 2, 1) << QDate(2021, 2, 2) << QLocale(QLocale::French, QLocale::France)
                                  << QStringLiteral("Built yesterday, lundi, 1 février 2021");
    // A null build date gives empty text, not a sentence with gaps.
    QTest::addRow("unreadable build date") << QDate() << built << english << QString();
}

void tst_BuildText::buildText()
{
    QFETCH(QDate, built);
    QFETCH(QDate, today);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QCOMPARE(QtSettings::buildText(built, today, locale), expected);
}

// A QCoreApplication is enough here, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_BuildText)
#include "tst_buildtext.moc"
