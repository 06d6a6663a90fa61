/*
 * Builds the settings dialog in the constructor and turns the compiler's date string into a
 * sentence about the program's age. The flame comes from one of two places, chosen as the dialog
 * is built: an OpenGL widget inside it, or a hidden view whose frames appear in a pane. The build
 * date runs through buildDate(), dateFromString() and buildText(); an invalid date passes through
 * as such and ends as an empty label.
 */
#include "qtsettings.h"

#include "externallink.h"
#include "flame/qtflame.h"
#include "march/drawingpath.h"
#include "qtabout.h"
#include "qtpaneflame.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QPushButton>
#include <QScreen>
#include <QScopedPointer>
#include <QStyle>
#include <QSysInfo>
#include <QThread>

QtSettings::QtSettings(QWidget *parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setWindowTitle(tr("Settings"));

    auto *groupBox = new QGroupBox(QLatin1Char(' ') + QCoreApplication::applicationName() + QLatin1Char(' '), this);
    auto *build = new QLabel(groupBox);
    build->setText(buildText(buildDate(), QDate::currentDate(), QLocale::system()));
    auto *system = new QLabel(tr("Running on ") + QSysInfo::prettyProductName()
                                  + tr(" using %1 threads.").arg(QThread::idealThreadCount()),
                              groupBox);
    // The flame in a pane of its own where the dialog cannot take an
    // OpenGL widget (QtPaneFlame).
    QWidget *flame = nullptr;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A 16-bit screen takes the pane even where the driver can draw. With no primary screen the
    // depth test is skipped and onProcessor() alone decides.
    if (DrawingPath::onProcessor() || (screen && screen->depth() < 24)) {
        paneFlame.reset(new QtPaneFlame(this));
        flame = paneFlame->pane();
    } else {
        flame = new QtFlame(this);
    }

    auto *groupLayout = new QGridLayout(groupBox);
    groupLayout->addWidget(build, 0, 0, 1, 2);
    groupLayout->addWidget(system, 1, 0, 1, 2);
    groupLayout->addWidget(flame, 2, 0, 1, 2);

    // Made without a parent: adding it to the dialog's layout below gives it one, and so an owner.
    auto *tune = new QLabel;
    const QString notes = QStringLiteral("%1 %2 Recommended tune %3 %4")
                              .arg(QChar(0x2669)).arg(QChar(0x266A)).arg(QChar(0x266B)).arg(QChar(0x266C));
    setExternalLink(tune, QStringLiteral(TARNWICK_TUNE_URL), notes);

    auto *buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    buttonBox->addButton(QDialogButtonBox::Ok);
    QPushButton *ok = buttonBox->button(QDialogButtonBox::Ok);
    ok->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(ok, &QAbstractButton::clicked, this, &QWidget::close);

    auto *about = new QPushButton(tr("About..."), buttonBox);
    about->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogHelpButton));
    connect(about, &QAbstractButton::clicked, this, [this] {
        // The dialog is deleted as soon as exec() returns; its parent alone would keep each one
        // opened until the settings close.
        QScopedPointer<QtAbout> dialog(new QtAbout(this));
        dialog->exec();
    });
    // NoRole is the role of a "No" button, not the lack of one: a click also emits the box's
    // rejected(), which is not connected here.
    buttonBox->addButton(about, QDialogButtonBox::NoRole);

    auto *layout = new QGridLayout(this);
    layout->addWidget(groupBox);
    layout->addWidget(tune, 2, 0, Qt::AlignCenter);
    layout->addWidget(buttonBox);

    // Comes last, as the size is computed from the finished layout and then frozen.
    adjustSize();
    setFixedSize(size());
}

// Defined here, where QtPaneFlame is complete: the header only declares it, and the scoped pointer
// must delete it. The view goes before the base class deletes the child widgets.
QtSettings::~QtSettings() = default;

QDate QtSettings::buildDate() const
{
    // The compiler fixes this string when this file is compiled; it follows
    // SOURCE_DATE_EPOCH where that is set, for reproducible builds.
    return dateFromString(QStringLiteral(__DATE__));
}

QDate QtSettings::dateFromString(const QString &dateString)
{
    // The compiler writes English month names whatever the locale, so they are matched here and
    // not through QLocale.
    const QMap<QString, int> months = {
        { QStringLiteral("Jan"), 1 }, { QStringLiteral("Feb"), 2 },  { QStringLiteral("Mar"), 3 },
        { QStringLiteral("Apr"), 4 }, { QStringLiteral("May"), 5 },  { QStringLiteral("Jun"), 6 },
        { QStringLiteral("Jul"), 7 }, { QStringLiteral("Aug"), 8 },  { QStringLiteral("Sep"), 9 },
        { QStringLiteral("Oct"), 10 }, { QStringLiteral("Nov"), 11 }, { QStringLiteral("Dec"), 12 },
    };
    // A day below 10 has two spaces before it, and so an empty part.
    QStringList parts = dateString.split(QLatin1Char(' '), Qt::KeepEmptyParts, Qt::CaseSensitive);
    parts.removeAll(QString());
    if (parts.size() < 3)
        return QDate();
    // An unknown month becomes 0, as does a day or year that is no number, and QDate is then
    // invalid. "Aug  2 2020" gives QDate(2020, 8, 2).
    return QDate(parts.at(2).toInt(), months.value(parts.at(0), 0), parts.at(1).toInt());
}

QString QtSettings::buildText(const QDate &built, const QDate &today, const QLocale &locale)
{
    // An unreadable date has no day count; say nothing rather than a wrong one.
    if (!built.isValid() || !today.isValid())
        return QString();

    const QString date = locale.toString(built, QStringLiteral("dddd, d MMMM yyyy"));
    // Julian days count calendar dates, so month ends need no care: 27 February to 5 March 2021 is
    // 6.
    const qint64 days = today.toJulianDay() - built.toJulianDay();
    if (days == 0)
        return tr("Built today, %1").arg(date);
    if (days == 1)
        return tr("Built yesterday, %1").arg(date);
    return tr("Built on %1, %2 days ago").arg(date).arg(days);
}
