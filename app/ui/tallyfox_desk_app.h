#pragma once

#include <QPointer>
#include <QWidget>

#include "channel/method_channel.h"

// The root widget of the application library.
class TallyfoxDeskApp : public QWidget {
    Q_OBJECT
public:
    explicit TallyfoxDeskApp(channel::Messenger *messenger, QWidget *parent = nullptr);

    channel::Messenger *messenger() const { return m_messenger; }

private:
    QPointer<channel::Messenger> m_messenger;
};
