#include "routes/application_detail/bulk_add_keywords_dialog.h"
#include "routes/application_detail/detail_widgets.h"

#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

using detailui::pxFont;

// Lays out children left to right, wrapping onto further lines.
class FlowBox : public QWidget {
public:
    using QWidget::QWidget;
    int heightForWidth(int w) const override { return place(w, false); }
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override { return QSize(400, place(400, false)); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    int place(int width, bool apply) const
    {
        int x = 0, y = 0, line = 0;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (QObject *o : children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w || w->isHidden()) continue;
            const QSize s = w->sizeHint();
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + 6;
                line = 0;
            }
            if (apply) w->setGeometry(rtl ? width - x - s.width() : x, y, s.width(), s.height());
            x += s.width() + 6;
            line = std::max(line, s.height());
        }
        return y + line;
    }
};

} // namespace

QStringList BulkAddKeywordsDialog::parse(const QString &text, const QSet<QString> &existing)
{
    static const QRegularExpression separators(QStringLiteral("[,\\n;]+"));
    QStringList out;
    QSet<QString> seen;
    for (const QString &part : text.split(separators)) {
        const QString keyword = part.trimmed().toLower();
        if (keyword.isEmpty() || seen.contains(keyword)) continue;
        seen.insert(keyword);
        if (!existing.contains(keyword)) out << keyword;
    }
    return out;
}

BulkAddKeywordsDialog::BulkAddKeywordsDialog(DialogScope scope, QStringList existingKeywords, double anchor,
                                             QWidget *parent)
    : DialogFrame(scope, {anchor, 40, 480}, parent), m_scope(scope),
      m_existing(existingKeywords.begin(), existingKeywords.end()), m_anchor(anchor)
{
    setObjectName(QStringLiteral("BulkAddKeywordsDialog"));
    const CustomThemes &c = CurrentTheme::instance().colors();
    QVBoxLayout *col = body();
    col->setSpacing(10);
    col->addWidget(makeTitleLine(translate(QStringLiteral("bulk_add_title"))));

    auto *instruction = new QLabel(translate(QStringLiteral("bulk_add_instruction")), this);
    instruction->setWordWrap(true);
    instruction->setFont(pxFont(12));
    instruction->setStyleSheet(QStringLiteral("color:%1").arg(c.textSecondary.name()));
    col->addWidget(instruction);

    m_input = new QPlainTextEdit(this);
    m_input->setPlaceholderText(translate(QStringLiteral("bulk_add_hint")));
    m_input->setFont(pxFont(13));
    m_input->setFixedHeight(6 * 20 + 14);
    m_input->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:10px;padding:6px;}")
                               .arg(c.fieldBackground.name(), c.textPrimary.name(), c.border.name()));
    col->addWidget(m_input);

    m_summary = new QLabel(this);
    m_summary->setFont(pxFont(12, QFont::DemiBold));
    m_summary->setWordWrap(true);
    col->addWidget(m_summary);
    m_chips = new FlowBox(this);
    col->addWidget(m_chips);
    m_more = new QLabel(this);
    m_more->setFont(pxFont(11));
    m_more->setStyleSheet(QStringLiteral("color:%1").arg(c.textSecondary.name()));
    col->addWidget(m_more);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new LiquidGlassPillButton(translate(QStringLiteral("cancel")), [this] { m_scope.dismiss(); },
                                             c.textTertiary, false, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_scan = new LiquidGlassPillButton(translate(QStringLiteral("scan")), {}, c.accent, false, this);
    m_scan->setObjectName(QStringLiteral("scanButton"));
    m_add = new LiquidGlassPillButton(QString(), {}, c.accent, false, this);
    m_add->setObjectName(QStringLiteral("addButton"));
    buttons->addWidget(m_scan);
    buttons->addWidget(m_add);
    col->addLayout(buttons);

    connect(m_input, &QPlainTextEdit::textChanged, this, &BulkAddKeywordsDialog::onTextChanged);
    onTextChanged();
    m_input->setFocus();
}

void BulkAddKeywordsDialog::onTextChanged()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const QString text = m_input->toPlainText();
    m_parsed = parse(text, m_existing);
    const int n = int(m_parsed.size());
    qDeleteAll(m_chips->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly));
    m_chipCount = 0;
    if (n > 0) {
        m_summary->setText(translate(QStringLiteral("bulk_add_ready")).replace(QStringLiteral("{count}"), QString::number(n)));
        m_summary->setStyleSheet(QStringLiteral("color:%1").arg(c.accent.name()));
        for (int i = 0; i < std::min(n, kChipLimit); ++i) {
            auto *chip = new QLabel(m_parsed[i], m_chips);
            chip->setTextFormat(Qt::PlainText);
            chip->setFont(pxFont(11));
            chip->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:5px;padding:2px 7px;")
                                    .arg(c.surfaceVariant.name(), c.textPrimary.name()));
            chip->show();
            ++m_chipCount;
        }
        m_more->setVisible(n > kChipLimit);
        m_more->setText(translate(QStringLiteral("bulk_add_more")).replace(QStringLiteral("{count}"), QString::number(n - kChipLimit)));
    } else {
        m_summary->setText(text.isEmpty() ? QString() : translate(QStringLiteral("bulk_add_all_exist")));
        m_summary->setStyleSheet(QStringLiteral("color:%1").arg(c.textSecondary.name()));
        m_more->hide();
    }
    m_summary->setVisible(!m_summary->text().isEmpty());
    m_chips->setVisible(m_chipCount > 0);
    m_chips->updateGeometry();
    m_add->setLabel(n == 0 ? translate(QStringLiteral("bulk_add_button"))
                           : translate(QStringLiteral("bulk_add_button_count")).replace(QStringLiteral("{count}"), QString::number(n)));
    if (n == 0) {
        m_add->setOnPressed({});
        m_scan->setOnPressed({});
    } else {
        m_add->setOnPressed([this] { m_scope.close(QVariant::fromValue(BulkDialogResult{m_parsed, false})); });
        m_scan->setOnPressed([this] { m_scope.close(QVariant::fromValue(BulkDialogResult{m_parsed, true})); });
    }
    updateGeometry();
}

QCoro::Task<std::optional<BulkDialogResult>> BulkAddKeywordsDialog::show(QWidget *context, QStringList existing,
                                                                          double anchor)
{
    // The builder and the task are named locals: a temporary inside a co_await expression can be
    // freed by the compiler while the awaited task still uses it.
    DialogBuilder builder = [existing, anchor](DialogScope scope) -> QWidget * {
        return new BulkAddKeywordsDialog(scope, existing, anchor);
    };
    auto showing = showBlurDialog<BulkDialogResult>(std::move(builder), context, true);
    co_return co_await std::move(showing);
}
