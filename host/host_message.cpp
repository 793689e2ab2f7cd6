/*
 * Builds a message box, styles it and opens it without waiting, so results arrive through the
 * button's signal and not as a return value.
 */
#include "host/host_message.h"

#include "host/host_look.h"
#include "host/host_texts.h"

#include <QMessageBox>
#include <QPushButton>

namespace HostMessage {

QMessageBox *show(QWidget *parent, const QString &objectName, const QString &title, const QString &text,
                  std::optional<Action> action)
{
    const HostTexts &texts = HostTexts::instance();
    auto *box = new QMessageBox(parent);
    // The box deletes itself when closed, so the returned pointer is valid only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(objectName);
    box->setLayoutDirection(texts.direction());
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (action) {
        QPushButton *button = box->addButton(action->text, QMessageBox::AcceptRole);
        button->setObjectName(QStringLiteral("action"));
        // The callback is copied into the connection, so it outlives `action`; an empty one is
        // skipped.
        QObject::connect(button, &QPushButton::clicked, box, [run = action->run] {
            if (run)
                run();
        });
        box->addButton(texts.text(QStringLiteral("close")), QMessageBox::RejectRole);
        box->setDefaultButton(button);
    } else {
        box->setDefaultButton(box->addButton(texts.text(QStringLiteral("message_ok")), QMessageBox::AcceptRole));
    }
    // Has to follow the addButton() calls, since it clears icons only on buttons already there.
    HostLook::applyWindowLook(box);
    box->open();
    return box;
}

} // namespace HostMessage
