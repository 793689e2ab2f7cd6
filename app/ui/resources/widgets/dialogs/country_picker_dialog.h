#pragma once

#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

class LiquidGlassPillButton;
class LiquidGlassSearchBar;
class QLabel;
class QuickChip;
class TickListView;

// A named list of store countries: a heading of the country list or a quick group.
struct CountryRegion {
    const char *labelKey;
    const char *name;
    QStringList codes;
};

// The multi-select dialog for the store countries of an application.
class CountryPickerDialog : public DialogFrame {
    Q_OBJECT
public:
    // Opens the picker with the given codes selected. Gives the chosen codes (lower case, in the
    // order they entered the selection; never empty), or nothing when closed without a choice.
    static QCoro::Task<std::optional<QStringList>> show(QWidget *context, QStringList codes);

    CountryPickerDialog(QStringList codes, DialogScope scope, QWidget *parent = nullptr);

    // The seven headings of the list and the six quick groups, in their order.
    static const QList<CountryRegion> &sections();
    static const QList<CountryRegion> &groups();

    QStringList selected() const { return m_selected; }
    // The list's lines for a search text: (code or heading key, is heading, striped).
    struct Entry {
        QString value;
        bool heading = false;
        bool striped = false;
    };
    static QList<Entry> entriesFor(const QString &query);

    void toggleCountry(const QString &code);
    void toggleGroup(const CountryRegion &group);
    void selectAll();
    void clear();
    void setQuery(const QString &query);
    bool isGroupSelected(const CountryRegion &group) const;
    bool allSelected() const;

private:
    void refresh();
    void done();
    void closeButton();

    QStringList m_selected;
    QString m_query;
    LiquidGlassSearchBar *m_search;
    QList<QuickChip *> m_groupChips;
    QuickChip *m_selectAllChip;
    QuickChip *m_clearChip;
    TickListView *m_list;
    QLabel *m_count;
    QLabel *m_manyHint;
    LiquidGlassPillButton *m_done;
};

// A small rounded chip of the country picker (and other dialogs' filter rows).
class QuickChip : public QWidget {
    Q_OBJECT
public:
    QuickChip(const QString &label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    void setOnPressed(std::function<void()> onPressed); // none: disabled
    bool isSelected() const { return m_selected; }
    bool isEnabledChip() const { return bool(m_onPressed); }
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    bool m_selected = false;
    bool m_hover = false;
    std::function<void()> m_onPressed;
};
