/*
 * Lets the user drop or pick a CSV file, tick the keywords found and close the dialog with them.
 * Both routes end in loadFile(), which reads in the background and then fills m_keywords and
 * m_selected. Whether m_keywords is empty decides the page shown, what the main button does and
 * whether drops are taken. Handlers change the members and call refresh(), which rebuilds the
 * visible state from them.
 */
#include "resources/widgets/dialogs/import_csv_view.h"

#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/import_csv_dialog.h"
#include "resources/widgets/dialogs/keyword_csv_import.h"
#include "resources/widgets/dialogs/tick_list.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "system/extensions/build_context_extension.h"
#include "utils/detached.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The framed drop target; highlighted while a file is dragged over the view.
class DropZone : public QWidget {
public:
    // The zone holds no drag state of its own: it asks the view while painting, so a change shows
    // only after the update() in refresh().
    DropZone(ImportCsvView *view, QWidget *parent) : QWidget(parent), m_view(view) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the outline: a pen 1.5 wide reaches 0.75 beyond the rectangle
        // and would be cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor edge = m_view->isDragging() ? dialog_look::accent() : dialog_look::border();
        QColor fill = m_view->isDragging() ? dialog_look::accent() : dialog_look::stripe();
        if (m_view->isDragging()) {
            // 25 of 255 is about a tenth, so the accent colour only tints the zone behind the
            // labels.
            fill.setAlpha(25);
        }
        QPen pen(edge, 1.5, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 14, 14);
        // An upload mark: an arrow over a tray.
        const QPointF c(r.center().x(), r.center().y() - 46);
        QPen mark(m_view->isDragging() ? dialog_look::accent() : dialog_look::textMuted(), 2.2);
        mark.setCapStyle(Qt::RoundCap);
        mark.setJoinStyle(Qt::RoundJoin);
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        // y grows downwards: the shaft runs from 10 below c up to the tip at 12 above it, and the
        // two strokes that follow form the head.
        p.drawLine(c + QPointF(0, 10), c + QPointF(0, -12));
        p.drawLine(c + QPointF(-8, -4), c + QPointF(0, -12));
        p.drawLine(c + QPointF(8, -4), c + QPointF(0, -12));
        p.drawPolyline(QPolygonF({c + QPointF(-14, 6), c + QPointF(-14, 16), c + QPointF(14, 16), c + QPointF(14, 6)}));
    }

private:
    ImportCsvView *m_view;
};

} // namespace

ImportCsvView::ImportCsvView(ImportCsvDialog *dialog, QString applicationId, QString country)
    : QWidget(dialog->card()), m_dialog(dialog)
{
    setObjectName(QStringLiteral("ImportCsvView"));
    setAcceptDrops(true);
    // The service may be unset; m_existing then stays empty and no keyword counts as already
    // present.
    const auto keywords = DialogServices::current().keywordsForApplication;
    if (keywords) {
        for (const QString &keyword : keywords(applicationId, country)) {
            m_existing.insert(keyword);
        }
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel *title = nullptr;
    QWidget *titleLine = dialog->makeTitleLine(translate(QStringLiteral("menu_import_csv")), &title);
    layout->addWidget(titleLine);
    m_fileLabel = dialog_look::label(QString(), 12, QFont::Normal, &dialog_look::textMuted, this);
    m_fileLabel->setObjectName(QStringLiteral("fileName"));
    layout->addWidget(m_fileLabel);

    m_stack = new QStackedWidget(this);
    m_dropZone = new DropZone(this, m_stack);
    m_dropZone->setObjectName(QStringLiteral("dropZone"));
    auto *zone = new QVBoxLayout(m_dropZone);
    zone->setContentsMargins(24, 24, 24, 24);
    zone->addStretch(1);
    // Keeps the labels clear of the upload mark, which is painted rather than laid out and so
    // takes no space by itself.
    zone->addSpacing(60);
    auto *drag = dialog_look::label(translate(QStringLiteral("import_drag_csv")), 15, QFont::DemiBold,
                                    &dialog_look::textPrimary, m_dropZone);
    drag->setAlignment(Qt::AlignCenter);
    zone->addWidget(drag);
    auto *orClick = dialog_look::label(translate(QStringLiteral("import_or_click")), 12, QFont::Normal,
                                       &dialog_look::textMuted, m_dropZone);
    orClick->setAlignment(Qt::AlignCenter);
    zone->addWidget(orClick);
    // The label belongs to the drop zone's page, so an error can be seen only while no keywords
    // are loaded.
    m_errorLabel = dialog_look::label(QString(), 12, QFont::Medium, &dialog_look::red, m_dropZone);
    m_errorLabel->setObjectName(QStringLiteral("error"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    zone->addSpacing(8);
    zone->addWidget(m_errorLabel);
    zone->addStretch(1);
    m_stack->addWidget(m_dropZone);

    auto *listPage = new QWidget(m_stack);
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    auto *counts = new QHBoxLayout;
    m_foundLabel = dialog_look::label(QString(), 12, QFont::Medium, &dialog_look::textSecondary, listPage);
    m_foundLabel->setObjectName(QStringLiteral("found"));
    m_countLabel = dialog_look::label(QString(), 12, QFont::Medium, &dialog_look::textSecondary, listPage);
    m_countLabel->setObjectName(QStringLiteral("selectedCount"));
    counts->addWidget(m_foundLabel, 1);
    counts->addWidget(m_countLabel);
    listLayout->addLayout(counts);
    m_list = new TickListView(listPage);
    m_list->setObjectName(QStringLiteral("keywords"));
    // Ticks are kept by keyword and not by row number, so the clicked row is first turned into its
    // key.
    connect(m_list, &TickListView::rowClicked, this,
            [this](int index) { toggle(m_list->tickModel()->row(index).key); });
    listLayout->addWidget(m_list, 1);
    m_stack->addWidget(listPage);
    layout->addWidget(m_stack, 1);

    m_selectAll = dialog_look::link(translate(QStringLiteral("dialog_select_all")), [this] { selectAll(); }, this);
    m_selectAll->setObjectName(QStringLiteral("selectAll"));
    m_deselectAll = dialog_look::link(translate(QStringLiteral("dialog_deselect_all")), [this] { deselectAll(); }, this);
    m_deselectAll->setObjectName(QStringLiteral("deselectAll"));
    // This creates m_main, which refresh() uses, so the footer must come before that call.
    layout->addLayout(dialog->makeActionFooter(this, QStringLiteral("main"), &m_main, {m_selectAll, m_deselectAll}));
    refresh();
}

QCoro::Task<void> ImportCsvView::loadFile(QString path)
{
    QPointer<ImportCsvView> self(this);
    // Only the newest load may change the view. If load 1 is still reading when load 2 starts, the
    // counter is 2, and load 1 finds 1 != 2 and drops its outcome, whether a list or an error.
    const quint64 generation = ++m_loadGeneration;
    auto reading = KeywordCsvImport::fromFileInBackground(path, KeywordCsvImport::Rule::keywordColumn);
    const KeywordCsvImport::Outcome outcome = co_await std::move(reading);
    // The guard is tested first, because m_loadGeneration is a member and cannot be read once the
    // view is gone.
    if (!self || generation != m_loadGeneration) co_return;
    if (!outcome.errorKey.isEmpty()) {
        // A failed load changes nothing but the error: the keywords, file name and ticks stay as
        // they were.
        m_error = KeywordCsvImport::errorText(outcome.errorKey);
        refresh();
        co_return;
    }
    m_error.reset();
    m_keywords = outcome.keywords;
    // "/tmp/words.csv" has its last slash at 4, so the name starts at 5: "words.csv". Without a
    // slash lastIndexOf gives -1 and the whole path is kept.
    m_fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    m_selected.clear();
    // New keywords start ticked, in the order of the file; those the application already has are
    // left out of the selection.
    for (const QString &keyword : m_keywords) {
        if (!m_existing.contains(keyword)) {
            m_selected.append(keyword);
        }
    }
    refresh();
}

void ImportCsvView::dropPaths(const QStringList &paths)
{
    // Qt sends no leave event after a drop, so the drag state has to be ended here.
    m_dragging = false;
    if (paths.isEmpty()) {
        refresh();
        return;
    }
    // Only the first path counts; further files of the same drop are ignored.
    const QString &first = paths.first();
    if (first.endsWith(QStringLiteral(".csv"))) {
        spawnDetached(loadFile(first));
        return;
    }
    m_error = translate(QStringLiteral("import_error_not_csv"));
    refresh();
}

QCoro::Task<void> ImportCsvView::pickFile()
{
    QPointer<ImportCsvView> self(this);
    auto choosing = DialogServices::current().chooseCsvFile(this);
    const std::optional<QString> path = co_await std::move(choosing);
    // The view can be destroyed, or its dialog closed, while the file chooser is open. A cancelled
    // choice ends here too and leaves the view unchanged.
    if (!self || !self->m_dialog || !self->m_dialog->isOpen() || !path) {
        co_return;
    }
    auto loading = self->loadFile(*path);
    co_await std::move(loading);
}

void ImportCsvView::toggle(const QString &keyword)
{
    ticks::toggle(m_selected, keyword, m_existing.contains(keyword));
    refresh();
}

void ImportCsvView::selectAll()
{
    ticks::tickAll(m_selected, m_keywords, [this](const QString &keyword) { return m_existing.contains(keyword); });
    refresh();
}

void ImportCsvView::deselectAll()
{
    m_selected.clear();
    refresh();
}

void ImportCsvView::dragEnterEvent(QDragEnterEvent *event)
{
    // Once a list is loaded a drag is not accepted. Qt delivers the later leave and drop events
    // only to a widget that accepted the enter event.
    if (m_keywords.isEmpty() && event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        m_dragging = true;
        refresh();
    }
}

void ImportCsvView::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dragging = false;
    refresh();
}

void ImportCsvView::dropEvent(QDropEvent *event)
{
    // Checked again because a load started earlier can finish between the drag's entry and its
    // drop.
    if (!m_keywords.isEmpty()) {
        return;
    }
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        // Only files on this machine can be read; anything else counts as not a CSV file.
        paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    }
    event->acceptProposedAction();
    dropPaths(paths);
}

void ImportCsvView::refresh()
{
    const bool loaded = !m_keywords.isEmpty();
    m_stack->setCurrentIndex(loaded ? 1 : 0);
    m_fileLabel->setVisible(m_fileName.has_value());
    m_fileLabel->setText(m_fileName.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error ? QStringLiteral("⚠ ") + *m_error : QString());
    m_dropZone->update();
    // The rows are rebuilt from the three collections on each call, so a change to the ticks
    // belongs in m_selected and not in the list's model.
    const QList<TickRow> rows = ticks::keywordRows(m_keywords, m_existing, m_selected);
    // Only rows with a box can be ticked, so the total after the slash may be lower than the
    // number of keywords found.
    const int selectable = int(std::count_if(rows.cbegin(), rows.cend(), [](const TickRow &row) { return row.mark == TickRow::Mark::box; }));
    m_list->tickModel()->setRows(rows);
    m_foundLabel->setText(formatCount(m_keywords.size()) + QLatin1Char(' ') +
                          translate(QStringLiteral("import_keywords_found")));
    m_countLabel->setText(formatCount(m_selected.size()) + QStringLiteral(" / ") + formatCount(selectable));
    m_selectAll->setVisible(loaded);
    m_deselectAll->setVisible(loaded);
    if (!loaded) {
        m_main->setLabel(translate(QStringLiteral("import_select_file")));
        m_main->setOnPressed([this] { spawnDetached(pickFile()); });
    } else {
        m_main->setLabel(translate(QStringLiteral("import")) + QLatin1Char(' ') + formatCount(m_selected.size()));
        // An empty handler leaves the button without an action, so the dialog cannot be closed
        // from here with an empty list.
        if (m_selected.isEmpty()) {
            m_main->setOnPressed({});
        } else {
            // m_selected is read when the button is pressed, and its value becomes the result of
            // ImportCsvDialog::show().
            m_main->setOnPressed([this] { m_dialog->closeWith(QVariant::fromValue(m_selected)); });
        }
    }
    m_main->setIcon(KitIcon::download);
}
