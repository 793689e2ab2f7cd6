/*
 * Assembles the row of region tabs and the controls beside it from a Config. setConfig stores each
 * new configuration but calls rebuild only when visible parts differ; rebuild replaces the strip,
 * plus button and drop-down, while the spinner lives on. The child widgets' callbacks go through
 * m_config when they fire, so they reach the latest functions even if the row was not rebuilt.
 */
#include "resources/widgets/tiles/region_tab_bar.h"

#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/spinner.h"
#include "resources/widgets/tiles/plus_button.h"
#include "resources/widgets/tiles/region_tab_strip.h"
#include "resources/widgets/tiles/version_tile.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QTimer>

// ---- RegionTabBar ----

RegionTabBar::RegionTabBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("regionTabs"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
}

LiquidGlassDropdown *RegionTabBar::copyFrom() const { return m_copy; }

void RegionTabBar::setConfig(Config config)
{
    // Tabs are rebuilt only when what they show changed, so that typing elsewhere in a form
    // keeps the strip (and the pointer's hover on it) as it is.
    const bool same = m_built && config.codes == m_config.codes && config.selected == m_config.selected
        && config.removable == m_config.removable && bool(config.onAdd) == bool(m_config.onAdd)
        && bool(config.onCopyFrom) == bool(m_config.onCopyFrom);
    // Stored even when nothing visible changed, because the comparison looks only at whether the
    // add and copy callbacks exist, not at which functions they are.
    m_config = std::move(config);
    if (!same)
        rebuild();
    // The first call always rebuilds, since m_built is still false, so the spinner exists by now.
    m_spinner->setVisible(m_config.loading);
}

void RegionTabBar::rebuild()
{
    m_built = true;
    // Must be read before m_strip is replaced below; the first build has no strip and starts at 0.
    const int offset = m_strip ? m_strip->offset() : 0;
    auto *line = static_cast<QHBoxLayout *>(layout());
    while (QLayoutItem *item = line->takeAt(0)) {
        // The spinner stays alive and only loses its layout item; it is added again further down.
        if (QWidget *w = item->widget(); w && w != m_spinner) {
            // A tab may be handling the click that led here: it goes once that is done.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QStringList codes = m_config.codes;
    m_strip = new RegionTabStrip(
        codes, m_config.selected, m_config.removable,
        [this](const QString &code) {
            if (m_config.onSelect) {
                // The handler is copied first because it may call setConfig, which would replace
                // the std::function in m_config while it is still running.
                auto onSelect = m_config.onSelect;
                onSelect(code);
            }
        },
        [this](const QString &code) {
            if (m_config.onRemove) {
                auto onRemove = m_config.onRemove;
                onRemove(code);
            }
        },
        this);
    // The new strip may not have its scroll range yet; setOffset remembers the value until it
    // does.
    m_strip->setOffset(offset);
    line->addWidget(m_strip, 1);
    m_plus = nullptr;
    if (m_config.onAdd) {
        m_plus = new PlusButton(
            [this] {
                if (m_config.onAdd) {
                    auto onAdd = m_config.onAdd;
                    onAdd();
                }
            },
            this);
        m_plus->setObjectName(QStringLiteral("addRegion"));
        m_plus->setToolTip(translate(QStringLiteral("add_region")));
        line->addWidget(m_plus);
    }
    line->addStretch(0);
    if (!m_spinner) {
        auto *spinner = new Spinner(14, 1.5, this);
        spinner->setObjectName(QStringLiteral("syncing"));
        spinner->setColor(CurrentTheme::instance().colors().accent);
        m_spinner = spinner;
    }
    line->addWidget(m_spinner);
    m_copy = nullptr;
    // With a single region there would be no other one to copy from. For us, de and fr with de
    // selected, the list offers us and fr.
    if (m_config.onCopyFrom && codes.size() >= 2) {
        QList<GlassOption> items;
        for (const QString &code : codes) {
            if (code != m_config.selected)
                items.append({code, regionLabel(code)});
        }
        m_copy = new LiquidGlassDropdown(translate(QStringLiteral("copy_data_from")), items, QVariant(),
                                         [this](const QVariant &chosen) {
                                             if (m_config.onCopyFrom && chosen.isValid()) {
                                                 auto onCopy = m_config.onCopyFrom;
                                                 onCopy(chosen.toString());
                                             }
                                         },
                                         this);
        m_copy->setObjectName(QStringLiteral("copyFrom"));
        line->addWidget(m_copy);
    }
}

void RegionTabBar::scrollToEnd()
{
    QPointer<RegionTabBar> self(this);
    // Runs in a later turn of the event loop and looks up m_strip only then, so a rebuild in
    // between leads to the new strip, not the one being deleted.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_strip)
            self->m_strip->glideToEnd(300);
    });
}
