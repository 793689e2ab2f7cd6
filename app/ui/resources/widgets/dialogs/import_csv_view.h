#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <optional>

class ImportCsvDialog;
class LiquidGlassPillButton;
class QLabel;
class QStackedWidget;
class TickListView;

// The body of the CSV keyword import: a drop zone until a file has loaded, then the file's
// keywords with the already tracked ones marked.
class ImportCsvView : public QWidget {
    Q_OBJECT
public:
    ImportCsvView(ImportCsvDialog *dialog, QString applicationId, QString country);

    // Reads the file on a worker thread; the latest load started is the one shown.
    QCoro::Task<void> loadFile(QString path);
    // What a drop of these local paths does (only the first counts).
    void dropPaths(const QStringList &paths);
    QCoro::Task<void> pickFile();
    void toggle(const QString &keyword);
    void selectAll();
    void deselectAll();

    QStringList keywords() const { return m_keywords; }
    QStringList selectedKeywords() const { return m_selected; }
    QSet<QString> existingKeywords() const { return m_existing; }
    std::optional<QString> errorText() const { return m_error; }
    std::optional<QString> fileName() const { return m_fileName; }
    bool isDragging() const { return m_dragging; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void refresh();

    QPointer<ImportCsvDialog> m_dialog;
    QSet<QString> m_existing;
    QStringList m_keywords;
    QStringList m_selected;
    bool m_dragging = false;
    quint64 m_loadGeneration = 0;
    std::optional<QString> m_fileName;
    std::optional<QString> m_error;

    QLabel *m_fileLabel;
    QStackedWidget *m_stack;
    QWidget *m_dropZone;
    QLabel *m_errorLabel;
    QLabel *m_foundLabel;
    QLabel *m_countLabel;
    TickListView *m_list;
    QWidget *m_selectAll;
    QWidget *m_deselectAll;
    LiquidGlassPillButton *m_main;
};
