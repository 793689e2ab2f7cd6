#pragma once

#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QSet>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QLabel;
class LiquidGlassPillButton;
class WrapLayout;

// The outcome of the bulk-add dialog: the new keywords, and whether to scan them first.
struct BulkDialogResult {
    QStringList keywords;
    bool scan = false;
};
Q_DECLARE_METATYPE(BulkDialogResult)

// Pasted or typed keywords for the open application: shows which of them are new and closes with
// them (to add, or to scan first), or with nothing.
class BulkAddKeywordsDialog : public DialogFrame {
    Q_OBJECT
public:
    BulkAddKeywordsDialog(DialogScope scope, QStringList existingKeywords, double anchor, QWidget *parent = nullptr);

    // Opens the dialog over the window of the context and completes when it closes.
    static QCoro::Task<std::optional<BulkDialogResult>> show(QWidget *context, QStringList existingKeywords, double anchor);

    // The new keywords of a text: split at runs of ",", ";" and line breaks, trimmed, lower-cased,
    // without empties, repeats and the existing keywords, in order of first occurrence.
    static QStringList parse(const QString &text, const QSet<QString> &existing);

    static constexpr int kChipLimit = 30;

    QPlainTextEdit *input() const { return m_input; }
    const QStringList &parsedKeywords() const { return m_parsed; }
    int chipCount() const { return m_chipCount; }
    QLabel *summary() const { return m_summary; }
    // The chips' boxes, in the dialog's coordinates.
    QList<QRect> chipRects() const;
    LiquidGlassPillButton *addButton() const { return m_add; }
    LiquidGlassPillButton *scanButton() const { return m_scan; }
    double anchor() const { return m_anchor; }

private:
    void onTextChanged();

    DialogScope m_scope;
    QSet<QString> m_existing;
    double m_anchor;
    QStringList m_parsed;
    QPlainTextEdit *m_input = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_ready = nullptr;
    QWidget *m_chips = nullptr;
    WrapLayout *m_chipLayout = nullptr;
    QLabel *m_more = nullptr;
    int m_chipCount = 0;
    LiquidGlassPillButton *m_add = nullptr;
    LiquidGlassPillButton *m_scan = nullptr;
};
