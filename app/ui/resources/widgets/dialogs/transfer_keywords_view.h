/*
 * Declares the form's state and widgets: public calls change the source or the selection, and the
 * private refresh carries the result to the widgets.
 */
#pragma once

#include "data/application.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <optional>

class LiquidGlassPillButton;
class QLabel;
class QStackedWidget;
class LiquidGlassDropdown;
class TickListDialog;
class TickListView;
class TransferKeywordsDialog;

// The body of the keyword transfer: the source country, its keywords with the ones the target
// already tracks marked, and the selection to copy.
class TransferKeywordsView : public QWidget {
    Q_OBJECT
public:
    TransferKeywordsView(TransferKeywordsDialog *dialog, Application application, QString targetCountry);

    // The application's countries without the target, in their original order.
    QStringList otherCountries() const;
    void chooseSource(const QString &country);
    void toggle(const QString &keyword);
    void selectAll();
    void deselectAll();

    std::optional<QString> sourceCountry() const { return m_source; }
    QStringList keywords() const { return m_keywords; }
    QStringList selectedKeywords() const { return m_selected; }

private:
    // Needs a chosen source; it replaces the keywords and the existing set together and clears the
    // selection.
    void loadKeywords();
    void refresh();

    QPointer<TransferKeywordsDialog> m_dialog;
    Application m_application;
    QString m_target;
    // None until a source is chosen, which the body shows differently from a source without
    // keywords.
    std::optional<QString> m_source;
    QStringList m_keywords;
    // The target country's keywords, compared by exact text with those of the source.
    QSet<QString> m_existing;
    // The list the dialog closes with; cleared at each load.
    QStringList m_selected;

    LiquidGlassDropdown *m_sources;
    QLabel *m_prompt;
    QWidget *m_selectionLine;
    QLabel *m_count;
    QStackedWidget *m_body;
    QLabel *m_bodyText;
    TickListView *m_list;
    LiquidGlassPillButton *m_transfer;
};
