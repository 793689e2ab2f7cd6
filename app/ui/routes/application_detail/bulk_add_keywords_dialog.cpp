/*
 * Builds a dialog that turns typed or pasted text into the list of keywords not yet held, and
 * hands that list to the awaiting caller. Each edit takes one path: the text is parsed afresh, the
 * chips are rebuilt, and the summary and buttons are set from the result. The parsed list is
 * shared state, read again when a button is pressed, so the caller gets the outcome of the latest
 * edit. Adding and scanning return the same list and differ in a flag.
 */
#include "routes/application_detail/bulk_add_keywords_dialog.h"
#include "routes/application_detail/detail_widgets.h"

#include "resources/widgets/dialogs/wrap_layout.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {


// The tinted box that holds the count of new keywords and their chips.
class TintedBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour is read on each paint, so a repaint after a theme change picks up the new accent;
    // alpha 18 of 255 leaves it about 7% opaque.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = CurrentTheme::instance().colors().accent;
        tint.setAlpha(18);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

// With bar existing, "Foo, bar;;foo" splits into Foo, bar and foo: the first is kept as foo, bar
// is known and the last is a repeat, so the result is just foo. Existing entries are compared as
// given, so they match only if already trimmed and lower-case.
QStringList BulkAddKeywordsDialog::parse(const QString &text, const QSet<QString> &existing)
{
    static const QRegularExpression separators(QStringLiteral("[,\\n;]+"));
    QStringList out;
    QSet<QString> seen;
    for (const QString &part : text.split(separators)) {
        const QString keyword = part.trimmed().toLower();
        // A run of separators splits once, but a leading one, or a blank between two as in "a,
        // ,b", still leaves an empty part to drop.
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
    QLabel *title = nullptr;
    col->addWidget(makeTitleLine(translate(QStringLiteral("bulk_add_title")), &title));
    title->setFont(pieces::font(15, QFont::Bold));

    auto *instruction = new QLabel(translate(QStringLiteral("bulk_add_instruction")), this);
    instruction->setWordWrap(true);
    instruction->setFont(pieces::font(12));
    instruction->setStyleSheet(QStringLiteral("color:%1").arg(c.textSecondary.name()));
    col->addWidget(instruction);

    m_input = new QPlainTextEdit(this);
    m_input->setPlaceholderText(translate(QStringLiteral("bulk_add_hint")));
    m_input->setFont(pieces::font(13));
    // This gives a fixed 134 pixels, so a long paste scrolls inside the field instead of
    // stretching the dialog.
    m_input->setFixedHeight(6 * 20 + 14);
    m_input->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:10px;padding:6px;}")
                               .arg(c.fieldBackground.name(), c.textPrimary.name(), c.border.name()));
    col->addWidget(m_input);

    // The new keywords: their count, up to 30 chips (wrapping onto further lines) and how many
    // more there are, in one tinted box.
    m_ready = new TintedBox(this);
    auto *box = new QVBoxLayout(m_ready);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(8);
    m_summary = new QLabel(this);
    m_summary->setFont(pieces::font(12, QFont::DemiBold));
    m_summary->setWordWrap(true);
    // The summary starts in the dialog's own column, ahead of the box; onTextChanged moves it
    // between the two.
    col->addWidget(m_summary);
    m_chips = new QWidget(m_ready);
    m_chipLayout = new WrapLayout(m_chips, 6, 6);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_more = new QLabel(m_ready);
    m_more->setFont(pieces::font(11));
    m_more->setStyleSheet(QStringLiteral("color:%1").arg(c.textSecondary.name()));
    box->addWidget(m_chips);
    box->addWidget(m_more);
    col->addWidget(m_ready);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new LiquidGlassPillButton(translate(QStringLiteral("cancel")), [this] { m_scope.dismiss(); },
                                             LiquidGlassPillButton::Style::flat, c.textSecondary, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    // Both closing buttons start without callbacks; onTextChanged supplies them once there is
    // something to return.
    m_scan = new LiquidGlassPillButton(translate(QStringLiteral("scan")), {}, c.accent, false, this);
    m_scan->setObjectName(QStringLiteral("scanButton"));
    m_scan->setIcon(KitIcon::searchList);
    m_add = new LiquidGlassPillButton(QString(), {}, c.accent, false, this);
    m_add->setObjectName(QStringLiteral("addButton"));
    buttons->addWidget(m_scan);
    buttons->addWidget(m_add);
    col->addLayout(buttons);

    connect(m_input, &QPlainTextEdit::textChanged, this, &BulkAddKeywordsDialog::onTextChanged);
    // Called once by hand to set up the empty state, after the widgets it touches exist; no edit
    // has fired the signal yet.
    onTextChanged();
    m_input->setFocus();
}

void BulkAddKeywordsDialog::onTextChanged()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const QString text = m_input->toPlainText();
    m_parsed = parse(text, m_existing);
    const int n = int(m_parsed.size());
    // takeAt hands over the layout item but not its widget, so both are deleted; otherwise the old
    // chip would stay on m_chips.
    while (QLayoutItem *item = m_chipLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_chipCount = 0;
    if (n > 0) {
        // The count stands in the box, over the chips.
        m_summary->setParent(m_ready);
        static_cast<QVBoxLayout *>(m_ready->layout())->insertWidget(0, m_summary);
        m_summary->setText(translate(QStringLiteral("bulk_add_ready")).replace(QStringLiteral("{count}"), QString::number(n)));
        m_summary->setStyleSheet(QStringLiteral("color:%1").arg(c.accent.name()));
        for (int i = 0; i < std::min(n, kChipLimit); ++i) {
            auto *chip = new QLabel(m_parsed[i], m_chips);
            chip->setTextFormat(Qt::PlainText);
            chip->setFont(pieces::font(11));
            chip->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:5px;padding:2px 7px;")
                                    .arg(c.surfaceVariant.name(), c.textPrimary.name()));
            m_chipLayout->addWidget(chip);
            ++m_chipCount;
        }
        // With 42 new keywords, 30 get chips and this label reports 12; at 30 or fewer the number
        // is zero or negative, so the label stays hidden.
        m_more->setVisible(n > kChipLimit);
        m_more->setText(translate(QStringLiteral("bulk_add_more")).replace(QStringLiteral("{count}"), QString::number(n - kChipLimit)));
        m_ready->show();
    } else {
        // Nothing new: the box goes, a plain line says why when something was typed.
        m_ready->hide();
        // A child of a hidden parent can't show, so the summary has to leave the box; insertWidget
        // also reparents it.
        body()->insertWidget(body()->indexOf(m_ready), m_summary);
        m_summary->setText(text.isEmpty() ? QString() : translate(QStringLiteral("bulk_add_all_exist")));
        m_summary->setStyleSheet(QStringLiteral("color:%1").arg(c.textSecondary.name()));
        m_more->hide();
    }
    // Moving a widget to another parent hides it, so it must be shown again here, after either
    // branch has placed it.
    m_summary->setVisible(!m_summary->text().isEmpty());
    m_add->setLabel(n == 0 ? translate(QStringLiteral("bulk_add_button"))
                           : translate(QStringLiteral("bulk_add_button_count")).replace(QStringLiteral("{count}"), QString::number(n)));
    // With nothing new the callbacks are cleared, so neither button closes the dialog with an
    // empty list.
    if (n == 0) {
        m_add->setOnPressed({});
        m_scan->setOnPressed({});
    } else {
        m_add->setOnPressed([this] { m_scope.close(QVariant::fromValue(BulkDialogResult{m_parsed, false})); });
        m_scan->setOnPressed([this] { m_scope.close(QVariant::fromValue(BulkDialogResult{m_parsed, true})); });
    }
    updateGeometry();
}

// Follows the layout's order, so the boxes match the order of the parsed keywords; positions are
// those of the last layout pass.
QList<QRect> BulkAddKeywordsDialog::chipRects() const
{
    QList<QRect> rects;
    for (int i = 0; i < m_chipLayout->count(); ++i)
        if (QWidget *chip = m_chipLayout->itemAt(i)->widget())
            rects << QRect(chip->mapTo(this, QPoint(0, 0)), chip->size());
    return rects;
}

// The builder holds its own copies of the list and the anchor, so it doesn't depend on the
// caller's variables when it runs.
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
