#include "routes/application_detail/application_detail_versions_view.h"

#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_view.h"
#include "services/portfolio/app_version_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont pxFont(int px, QFont::Weight w = QFont::Normal)
{
    QFont f;
    f.setPixelSize(px);
    f.setWeight(w);
    return f;
}

QLabel *label(const QString &text, int px, QFont::Weight w, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(pxFont(px, w));
    l->setStyleSheet(QStringLiteral("color:%1").arg(color.name(QColor::HexArgb)));
    return l;
}

class Tile : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.border, 0.5));
        p.setBrush(c.cardBackground);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

QStringList ApplicationDetailVersionsView::tileActions(const AppVersion &version, bool canEdit, bool canDelete,
                                                       bool canEditDialog)
{
    QStringList actions{QStringLiteral("export")};
    if (canEdit && canEditDialog) actions << QStringLiteral("edit");
    if (canDelete && version.source() == u"manual") actions << QStringLiteral("delete");
    return actions;
}

ApplicationDetailVersionsView::ApplicationDetailVersionsView(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(20, 24, 20, 24);
    col->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    m_title = label(QString(), 14, QFont::DemiBold, QColor(), m_content);
    titleRow->addWidget(m_title, 1);
    m_check = new LiquidGlassPillButton(QString(), {}, QColor(), false, m_content);
    m_check->setObjectName(QStringLiteral("checkButton"));
    titleRow->addWidget(m_check);
    col->addLayout(titleRow);
    m_list = new QVBoxLayout;
    m_list->setSpacing(8);
    col->addLayout(m_list);
    col->addStretch(1);
    scroll->setWidget(m_content);
}

void ApplicationDetailVersionsView::refresh(ApplicationDetailView *page)
{
    ApplicationDetailBloc *bloc = page->bloc();
    if (!bloc) return;
    const CustomThemes &c = CurrentTheme::instance().colors();
    const Application &app = bloc->application();
    const bool hasStoreId = !app.appId().isEmpty();
    m_title->setVisible(hasStoreId);
    m_title->setText(translate(QStringLiteral("settings_version_history")));
    m_title->setStyleSheet(QStringLiteral("color:%1").arg(c.textPrimary.name()));

    const bool checking = bloc->state().kind == ApplicationDetailState::checkForUpdateLoading;
    const bool competitor = app.category() == u"competitors";
    m_check->setVisible(hasStoreId && competitor);
    QPointer<ApplicationDetailBloc> b(bloc);
    if (checking) {
        m_check->setLabel(translate(QStringLiteral("settings_checking")));
        m_check->setOnPressed({});
    } else {
        m_check->setLabel(translate(QStringLiteral("settings_check_update")));
        m_check->setColor(c.accent);
        m_check->setOnPressed([b] { if (b) b->add(CheckForUpdateApplicationDetailEvent{}); });
    }

    QList<AppVersion> versions;
    if (hasStoreId && bloc->services().versions) versions = bloc->services().versions->getForApplication(app.id());
    const bool canEdit = bloc->canEdit();
    const bool canDelete = bloc->canDelete();
    QString signature = QString::number(canEdit) + QString::number(canDelete) + QString::number(int(layoutDirection()));
    for (const AppVersion &v : versions) signature += v.id() + v.versionString() + v.source();
    if (!hasStoreId) signature = QStringLiteral("none");
    if (signature == m_signature) return;
    m_signature = signature;

    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_tileCount = 0;
    if (!hasStoreId) return;
    if (versions.isEmpty()) {
        m_list->addWidget(label(translate(QStringLiteral("versions_empty")), 12, QFont::Normal, c.textTertiary, m_content));
        return;
    }
    QPointer<ApplicationDetailView> pg(page);
    for (const AppVersion &v : versions) {
        auto *tile = new Tile(m_content);
        tile->setObjectName(QStringLiteral("versionTile"));
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 12, 12, 12);
        auto *texts = new QVBoxLayout;
        texts->addWidget(label(QStringLiteral("v") + v.versionString(), 15, QFont::Bold, c.textPrimary, tile));
        QStringList facts;
        if (v.releasedAt()) facts << v.releasedAt()->toQDateTime().date().toString(Qt::ISODate);
        if (v.appDeveloper()) facts << *v.appDeveloper();
        QStringList flags;
        const Json &regions = v.regionMetadata();
        if (regions.is_object())
            for (auto it = regions.begin(); it != regions.end(); ++it) flags << countryFlag(QString::fromStdString(it.key()));
        if (!flags.isEmpty()) facts << flags.join(u' ');
        texts->addWidget(label(facts.join(QStringLiteral("  ·  ")), 12, QFont::Normal, c.textSecondary, tile));
        row->addLayout(texts, 1);
        for (const QString &action : tileActions(v, canEdit, canDelete, false)) {
            auto *button = new QToolButton(tile);
            button->setAutoRaise(true);
            button->setObjectName(action);
            if (action == u"export") {
                button->setText(QStringLiteral("⇩"));
                button->setToolTip(translate(QStringLiteral("menu_export_csv")));
                connect(button, &QToolButton::clicked, tile, [pg, b, v] {
                    if (pg && b) spawnDetached(pg->exportVersionTxt(b->application(), v));
                });
            } else if (action == u"delete") {
                button->setText(QStringLiteral("🗑"));
                button->setToolTip(translate(QStringLiteral("settings_delete_version")));
                connect(button, &QToolButton::clicked, tile, [pg, v] { if (pg) spawnDetached(pg->confirmDeleteVersion(v)); });
            }
            row->addWidget(button);
        }
        m_list->addWidget(tile);
        ++m_tileCount;
    }
}
