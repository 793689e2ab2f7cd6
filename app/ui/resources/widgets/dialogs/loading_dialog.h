#pragma once

#include "resources/widgets/shared/blur_dialog.h"

#include <QPointer>

// A small modal dialog with a spinner and "auth_loading" that a screen puts over itself while a
// long step runs. Its barrier does not dismiss it; it is closed through the handle show() gave,
// so closing never removes another layer.
class LoadingDialog : public QWidget {
    Q_OBJECT
public:
    using Handle = QPointer<BlurDialogLayer>;

    // Opens the dialog over the window of the calling control and returns at once.
    static Handle show(QWidget *context);
    // Closes exactly that dialog, with no result; nothing happens when it is already gone.
    static void close(const Handle &handle);

    // The horizontal offset of the calling control's leading edge from the window's leading edge.
    static double horizontalOffsetOf(QWidget *context);

    explicit LoadingDialog(double horizontalOffset, QWidget *parent = nullptr);
    double horizontalOffset() const { return m_offset; }
    QWidget *card() const { return m_card; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeCard();

    double m_offset;
    QWidget *m_card;
};
