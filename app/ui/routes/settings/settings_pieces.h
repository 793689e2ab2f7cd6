#pragma once

// Small building blocks of the settings and account pages and of their dialogs: captions, cards
// of rows, rows, a switch, a value menu button, a segmented choice, glyph icons.
// Every text shown is plain text.

#include "resources/widgets/shared/blur_dialog.h"

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace settings_ui {

// Opens the dialog that `build` makes over the window of `context`; true when it closed with
// true, false when it closed otherwise or was dismissed.
QCoro::Task<bool> openYesNoDialog(QWidget *context, DialogBuilder build);

// A label that never reads its text as rich text.
QLabel *plainLabel(const QString &text = {}, int pixelSize = 13, QWidget *parent = nullptr);
void setLabelColor(QLabel *label, const QColor &color);
// Sets the text only when it differs, so an unchanged label causes no layout pass.
void setTextIfChanged(QLabel *label, const QString &text);
void setLabelWeight(QLabel *label, QFont::Weight weight);

// A monochrome icon drawn from one character of the symbol font.
QIcon glyphIcon(const QString &symbol, const QColor &color, int size = 14);

namespace glyph {
inline const QString mail = QStringLiteral("\u2709");
inline const QString hash = QStringLiteral("#");
inline const QString edit = QStringLiteral("\u270E");
inline const QString send = QStringLiteral("\u27A4");
inline const QString trash = QStringLiteral("\u2715");
inline const QString play = QStringLiteral("\u25B6");
inline const QString stop = QStringLiteral("\u25A0");
inline const QString refresh = QStringLiteral("\u21BB");
inline const QString update = QStringLiteral("\u21E9");
inline const QString plus = QStringLiteral("+");
inline const QString check = QStringLiteral("\u2713");
inline const QString close = QStringLiteral("\u2715");
inline const QString chevron = QStringLiteral("\u203A");
inline const QString chevronBack = QStringLiteral("\u2039");
inline const QString upDown = QStringLiteral("\u21C5");
inline const QString openNew = QStringLiteral("\u2197");
inline const QString people = QStringLiteral("\u263A");
inline const QString exit = QStringLiteral("\u21A6");
inline const QString drag = QStringLiteral("\u2630");
inline const QString hourglass = QStringLiteral("\u231B");
inline const QString copy = QStringLiteral("\u2750"); // two squares; the symbol font has no U+2398
inline const QString stars = QStringLiteral("\u2726");
inline const QString warning = QStringLiteral("\u26A0");
inline const QString eye = QStringLiteral("\u25C9");
inline const QString bolt = QStringLiteral("\u26A1");
inline const QString restart = QStringLiteral("\u21BA");
inline const QString group = QStringLiteral("\u2302");
} // namespace glyph

// A small glyph painted in a colour that follows the theme.
class GlyphLabel : public QWidget {
    Q_OBJECT
public:
    GlyphLabel(const QString &symbol, std::function<QColor()> color, int size = 14, QWidget *parent = nullptr);
    void setSymbol(const QString &symbol);
    void setColorSource(std::function<QColor()> color);
    // A rounded fill behind the glyph (none when invalid).
    void setBackground(const QColor &fill, qreal radius);
    // Draws the glyph flipped left to right in a right-to-left layout (arrows and chevrons that
    // point along the reading direction).
    void setMirroredInRightToLeft(bool mirrored);
    QSize sizeHint() const override { return QSize(m_size + 4, m_size + 4); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_mirrored = false;
    QString m_symbol;
    std::function<QColor()> m_color;
    int m_size;
    QColor m_fill;
    qreal m_radius = 0;
};

// A one-pixel line in the theme's border colour between the parts of a card.
class DividerLine : public QWidget {
    Q_OBJECT
public:
    explicit DividerLine(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The caption above a card.
class SettingsCaption : public QLabel {
    Q_OBJECT
public:
    explicit SettingsCaption(QWidget *parent = nullptr);
};

// A card with rounded corners holding rows, with thin lines between the visible ones.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent = nullptr);
    void addRow(QWidget *row);
    QVBoxLayout *rows() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

// One row: title over an optional subtitle, a trailing control, an optional tap action.
class SettingsLine : public QWidget {
    Q_OBJECT
public:
    explicit SettingsLine(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle); // empty hides it
    void setTrailing(QWidget *control);
    void setOnTap(std::function<void()> onTap);
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QWidget *trailing() const { return m_trailing; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QHBoxLayout *m_row;
    QPointer<QWidget> m_trailing;
    std::function<void()> m_onTap;
    bool m_hover = false;
};

// An on/off switch. A click reports the new value; the shown value changes only through
// setChecked (the owner shows stored values).
class SwitchButton : public QWidget {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    void setOnToggled(std::function<void(bool)> onToggled) { m_onToggled = std::move(onToggled); }
    // Whether a click does anything; a switch that does not react may still be drawn at full opacity.
    void setInteractive(bool interactive);
    bool isInteractive() const { return m_interactive; }
    void setDimmed(double opacity);
    QSize sizeHint() const override { return QSize(40, 22); }
    // A click as the user makes it.
    void click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_checked = false;
    bool m_interactive = true;
    double m_opacity = 1.0;
    std::function<void(bool)> m_onToggled;
};

// A button showing the current value's label and an up-down mark; a click opens a menu of the
// choices with a check mark at the current value.
class ChoiceButton : public QWidget {
    Q_OBJECT
public:
    using Items = QList<QPair<QVariant, QString>>;
    explicit ChoiceButton(QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setItems(Items items, const QVariant &current);
    Items items() const { return m_items; }
    QVariant current() const { return m_current; }
    void setOnChosen(std::function<void(const QVariant &)> onChosen) { m_onChosen = std::move(onChosen); }
    void setInteractive(bool interactive);
    void setDimmed(double opacity);
    // Chooses an item as the menu would.
    void choose(const QVariant &value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void openMenu();

    QString m_label;
    Items m_items;
    QVariant m_current;
    std::function<void(const QVariant &)> m_onChosen;
    bool m_interactive = true;
    bool m_hover = false;
    double m_opacity = 1.0;
};

// A row of segments; a click reports the segment's value.
class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedChoice(QWidget *parent = nullptr);
    void setOptions(QList<QPair<QVariant, QString>> options, const QVariant &selected);
    void setSelected(const QVariant &selected);
    QVariant selected() const { return m_selected; }
    void setOnChosen(std::function<void(const QVariant &)> onChosen) { m_onChosen = std::move(onChosen); }
    void choose(const QVariant &value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<QRect> segmentRects() const;
    QList<QPair<QVariant, QString>> m_options;
    QVariant m_selected;
    std::function<void(const QVariant &)> m_onChosen;
};

// A scroll area whose preferred height is its content's, so a dialog card can grow to fit.
class FittingScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit FittingScrollArea(QWidget *parent = nullptr);
    QSize sizeHint() const override;
};

// A header row of a dialog: the title and a close mark at the trailing end.
QWidget *dialogHeader(const QString &title, std::function<void()> onClose, QLabel **titleOut = nullptr);
// A text button (no fill) and a filled button for the bottom rows of dialogs.
class TextButton : public QWidget {
    Q_OBJECT
public:
    TextButton(const QString &label, std::function<void()> onPressed, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setFilled(const QColor &fill); // invalid colour: no fill
    void setTextColor(const QColor &color);
    void setOnPressed(std::function<void()> onPressed);
    bool isActive() const { return bool(m_onPressed); }
    void click();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    std::function<void()> m_onPressed;
    QColor m_fill;
    QColor m_text;
    bool m_hover = false;
};

// A team's picture: the first character of the name, upper case, in white on the accent colour
// ("?" for an empty name), with rounded corners.
class InitialAvatar : public QWidget {
    Q_OBJECT
public:
    InitialAvatar(const QString &name, int size, int radius, QWidget *parent = nullptr);
    void setName(const QString &name);
    QString initial() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_radius;
};


} // namespace settings_ui
