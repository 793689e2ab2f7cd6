#include "routes/application_detail/detail_widgets.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QColor>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace detailui {

QLabel *label(const QString &text, int px, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(pieces::font(px, weight));
    l->setStyleSheet(QStringLiteral("color:%1").arg(color.name(QColor::HexArgb)));
    return l;
}

QWidget *scrollingContent(QWidget *tab)
{
    auto *outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(tab);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return content;
}

} // namespace detailui
