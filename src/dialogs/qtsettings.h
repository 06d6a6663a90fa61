#ifndef QTSETTINGS_H
#define QTSETTINGS_H

#include <QDate>
#include <QDialog>
#include <QScopedPointer>

class QLocale;
class QtPaneFlame;

// The window of the settings mode. There is nothing to set: it tells when the
// program was built and what it runs on, shows the flame live, links to a
// tune and opens the About dialog.
class QtSettings : public QDialog
{
    Q_OBJECT

public:
    explicit QtSettings(QWidget *parent = nullptr);
    ~QtSettings() override;

    // The date in a compiler date string such as "Aug 12 2020" or
    // "Aug  2 2020"; invalid when the string cannot be read.
    static QDate dateFromString(const QString &dateString);
    // "Built today, ...", "Built yesterday, ..." or "Built on ..., N days ago",
    // with the build date in the locale's words.
    static QString buildText(const QDate &built, const QDate &today, const QLocale &locale);

private:
    QDate buildDate() const;

    // The flame's own window, where it is drawn on the processor.
    QScopedPointer<QtPaneFlame> paneFlame;
};

#endif // QTSETTINGS_H
