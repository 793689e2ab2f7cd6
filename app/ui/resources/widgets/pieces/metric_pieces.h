#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class CustomThemes;

// One headline number with a title, an optional subtitle beside the value and an optional value
// colour (the primary text colour otherwise). A value colour given as a role of the theme is
// taken afresh at every drawing, so the card follows a light/dark switch at once.
class MetricCard : public QWidget {
    Q_OBJECT
public:
    using ColorRole = QColor CustomThemes::*;

    MetricCard(const QString &title, const QString &value, const std::optional<QString> &subtitle = std::nullopt,
               const std::optional<QColor> &valueColor = std::nullopt, QWidget *parent = nullptr);
    MetricCard(const QString &title, const QString &value, ColorRole valueRole, QWidget *parent = nullptr);

    void setValue(const QString &value, const std::optional<QString> &subtitle = std::nullopt);
    const QString &title() const { return m_title; }
    const QString &value() const { return m_value; }
    const std::optional<QString> &subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_value;
    std::optional<QString> m_subtitle;
    std::optional<QColor> m_valueColor;
    ColorRole m_valueRole = nullptr;
};

// A short 0..100 bar with its number, in the given colour.
class StatBar : public QWidget {
    Q_OBJECT
public:
    StatBar(int value, const QColor &color, QWidget *parent = nullptr);
    void setValue(int value);
    void setColor(const QColor &color);
    int value() const { return m_value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value;
    QColor m_color;
};

struct MetadataItem {
    QString label;
    QString value;
};

// Label and value pairs of a store listing, two to a row; items without a value are left out.
class MetadataGrid : public QWidget {
    Q_OBJECT
public:
    explicit MetadataGrid(const QList<MetadataItem> &items = {}, QWidget *parent = nullptr);

    void setItems(const QList<MetadataItem> &items);
    // The rows shown: the items with a value, two to a row in order (the last may hold one).
    static QList<std::pair<MetadataItem, std::optional<MetadataItem>>> rowsOf(const QList<MetadataItem> &items);
    int rowCount() const { return int(rowsOf(m_items).size()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int layoutRows(int width, QPainter *painter) const;

    QList<MetadataItem> m_items;
    bool m_hiddenWhileEmpty = false;
};
