#pragma once

#include "resources/widgets/shared/blur_dialog.h"

#include "resources/widgets/shared/kit_icons.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

class LiquidGlassPillButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The frame of every dialog: a rounded card in the dialog colour on a layer that covers the
// window. The card is placed by the kit's dialog placement (dialogSurfaceRect) over the content
// area (see Placement) and follows its content's height; a click beside the card does nothing,
// a click on a part of the dialog that takes no focus (its background, a label, a list) leaves
// the keyboard focus where it was in the dialog, and Escape closes the dialog without a value
// when the opener allows it. Dialogs put their content into body().
class DialogFrame : public QWidget {
    Q_OBJECT
public:
    // `anchor` + 16 stays free on the leading side and `margin` on the other three, mirrored
    // right to left.
    struct Placement {
        double anchor = 0; // the leading offset (the sidebar width, a control's edge); 0: centred in the window
        int margin = 16;   // the inset on the other three sides
        int width = 0;     // 0: the card fills the inset area; else its fixed width, as high as its content
    };

    DialogFrame(DialogScope scope, Placement placement, QWidget *parent = nullptr);

    DialogScope scope() const { return m_scope; }
    QFrame *card() const { return m_card; }
    // The card's own layout (margins 20 by 18, spacing 12).
    QVBoxLayout *body() const { return m_layout; }
    Placement placement() const { return m_placement; }
    void setPlacement(Placement placement);

    // Closes the dialog with a value / without one.
    void closeWith(const QVariant &value) { m_scope.close(value); }
    void dismiss() { m_scope.dismiss(); }
    bool isOpen() const { return m_scope.isOpen(); }

    // Builds the title line: a bold title, an optional subtitle, and a close button at the
    // trailing end (its action given; none: dismiss).
    QWidget *makeTitleLine(const QString &title, QLabel **titleLabel = nullptr, std::function<void()> onClose = {},
                           QWidget *trailing = nullptr);
    // How a footer places its two buttons.
    enum class FooterLayout {
        spread,   // Cancel at the leading end; after a stretch the extras and the action
        equal,    // Cancel and the action side by side, of equal width
        trailing, // a stretch, then Cancel and the action 8 apart
    };
    // Builds a dialog's footer: Cancel (dismissing the dialog until the caller gives it another
    // action) and the accent button named `actionName`, whose label and action the caller sets,
    // with the `extras` before the action. The buttons belong to `owner`; `cancel` receives the
    // Cancel button when the caller needs it.
    QHBoxLayout *makeActionFooter(QWidget *owner, const QString &actionName, LiquidGlassPillButton **action,
                                  const QList<QWidget *> &extras = {}, FooterLayout layout = FooterLayout::spread,
                                  LiquidGlassPillButton **cancel = nullptr);

    // Places the card again after its content changed, scroll areas that follow their
    // content's height included (a change of the card's own layout is followed on its own).
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void applyCardColours();

private:
    void placeCard();

    DialogScope m_scope;
    Placement m_placement;
    QFrame *m_card;
    QVBoxLayout *m_layout;
    bool m_placeQueued = false;
    // The widget in the dialog that had the keyboard focus last.
    QPointer<QWidget> m_lastFocus;
};

// A round icon button of a dialog (the close mark of the title line, the export of a list).
class DialogIconButton : public QWidget {
    Q_OBJECT
public:
    DialogIconButton(KitIcon icon, const QString &tooltip, std::function<void()> onPressed, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    KitIcon m_icon;
    std::function<void()> m_onPressed;
    bool m_hover = false;
};

// The close mark of a dialog's title line.
class DialogCloseButton : public DialogIconButton {
    Q_OBJECT
public:
    explicit DialogCloseButton(std::function<void()> onPressed, QWidget *parent = nullptr);
};

// Small shared looks of the dialogs.
namespace dialog_look {
// A label in a theme role colour that follows theme changes.
QLabel *label(const QString &text, double pixelSize, QFont::Weight weight, QColor (*role)(), QWidget *parent = nullptr);
QColor textPrimary();
QColor textSecondary();
QColor textMuted();
QColor textDisabled();
QColor accent();
QColor stripe();
QColor border();
QColor red();
// A text link in the muted colour with the pointing-hand cursor.
QWidget *link(const QString &text, std::function<void()> onPressed, QWidget *parent = nullptr);
} // namespace dialog_look
