/*
 * Builds the whole dialog in its constructor: a titled group box stacks labels and a separator
 * line in one column, and an OK button below closes the window. The two links are made by
 * setExternalLink, the other labels are plain text. Each widget ends up owned through Qt's parent
 * chain, so the destructor has nothing of its own to release.
 */
#include "qtabout.h"

#include "externallink.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

QtAbout::QtAbout(QWidget *parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setWindowTitle(tr("About"));

    auto *groupBox = new QGroupBox(QLatin1Char(' ') + QCoreApplication::applicationName() + QLatin1Char(' '), this);

    auto *author = new QLabel(QStringLiteral("Written by Dr. Harnoval"), groupBox);
    author->setAlignment(Qt::AlignCenter);
    QFont authorFont = author->font();
    authorFont.setWeight(QFont::Bold);
    author->setFont(authorFont);

    auto *thesis = new QLabel(groupBox);
    thesis->setAlignment(Qt::AlignCenter);
    setExternalLink(thesis, QStringLiteral(TARNWICK_THESIS_URL), QStringLiteral(TARNWICK_THESIS_TITLE));

    auto *shader = new QLabel(groupBox);
    shader->setAlignment(Qt::AlignCenter);
    setExternalLink(shader, QStringLiteral(TARNWICK_SHADER_URL), QStringLiteral("Based on flame shader"));

    // Made without a parent: adding it to the group box's layout below gives it one, and so an
    // owner.
    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    auto *quotation = new QLabel(tr("\"The flame is not out, but it is flickering.\""), groupBox);
    quotation->setAlignment(Qt::AlignCenter);
    QFont quotationFont = quotation->font();
    quotationFont.setItalic(true);
    quotation->setFont(quotationFont);

    auto *attribution = new QLabel(QStringLiteral("(Tolvane)"), groupBox);
    attribution->setAlignment(Qt::AlignCenter);

    auto *groupLayout = new QGridLayout(groupBox);
    // The casts give the list one element type, since labels and a frame share only a base class.
    // Without a row or column the grid, one column wide, puts each widget under the last, so this
    // order is the order on screen.
    for (QWidget *widget : { static_cast<QWidget *>(author), static_cast<QWidget *>(thesis),
                             static_cast<QWidget *>(shader), static_cast<QWidget *>(separator),
                             static_cast<QWidget *>(quotation), static_cast<QWidget *>(attribution) })
        groupLayout->addWidget(widget);

    auto *buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    buttonBox->addButton(QDialogButtonBox::Ok);
    QPushButton *ok = buttonBox->button(QDialogButtonBox::Ok);
    ok->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(ok, &QAbstractButton::clicked, this, &QWidget::close);

    auto *layout = new QGridLayout(this);
    layout->addWidget(groupBox);
    layout->addWidget(buttonBox);

    // The layout must be complete here: the size it asks for now is frozen by the next line, and
    // the user cannot change it.
    adjustSize();
    setFixedSize(size());
}

QtAbout::~QtAbout() = default;
