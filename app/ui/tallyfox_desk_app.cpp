#include "tallyfox_desk_app.h"


#include <QLabel>
#include <QVBoxLayout>

TallyfoxDeskApp::TallyfoxDeskApp(channel::Messenger *messenger, QWidget *parent)
    : QWidget(parent), m_messenger(messenger)
{
    setObjectName(QStringLiteral("TallyfoxDeskApp"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Tallyfox"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
