/*
 * Turns a label into rich text holding a single link, with both strings escaped so that markup
 * characters show literally.
 */
#include "externallink.h"

#include <QLabel>
#include <QString>

void setExternalLink(QLabel *label, const QString &target, const QString &content)
{
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), content.toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(true);
}
