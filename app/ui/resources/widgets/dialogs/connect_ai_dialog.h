#pragma once

#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>

class LiquidGlassPillButton;
class QLabel;

// How to connect an AI assistant: the address of the product's MCP server, a copy button and a
// link to the guide. Tells its caller whether the user copied the address or opened the guide.
class ConnectAiDialog : public DialogFrame {
    Q_OBJECT
public:
    // True when closed with "close" after a copy or after opening the guide; false otherwise.
    static QCoro::Task<bool> show(QWidget *context, double horizontalOffset);

    static QString serverAddress(); // site + "/mcp"
    static QString guideAddress();  // site + "/#mcp"

    ConnectAiDialog(double horizontalOffset, DialogScope scope, QWidget *parent = nullptr);

    bool copied() const { return m_copied; }
    bool engaged() const { return m_engaged; }
    void copy();
    void openGuide();
    void closeDialog();
    LiquidGlassPillButton *copyButton() const { return m_copyButton; }
    QLabel *addressLabel() const { return m_address; }

private:
    void refresh();

    DialogScope m_scope;
    bool m_copied = false;
    bool m_engaged = false;
    QLabel *m_address;
    LiquidGlassPillButton *m_copyButton;
};
