/*
 * Lets the user pick a category from a bordered box of hand-painted rows. The constructor makes
 * one row for each entry of categories(), with thin lines between them, and gives each a callback
 * that closes the dialog with its category. That value completes the task returned by show(),
 * while the cancel button dismisses the dialog without one. Rows keep only their own hover state;
 * the current mark is fixed when they are built.
 */
#include "resources/widgets/dialogs/move_application_dialog.h"

#include "data/application_categories.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/text_direction.h"
#include "system/extensions/build_context_extension.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// One category row: its label and, on the current category, a check mark.
class CategoryRow : public QWidget {
public:
    CategoryRow(const QString &label, bool current, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_label(label), m_current(current), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The hover stripe is painted first, so that the label and the tick lie on top of it.
        if (m_hover) {
            p.fillRect(rect(), dialog_look::stripe());
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        p.setFont(pieces::font(13, m_current ? QFont::DemiBold : QFont::Normal));
        p.setPen(dialog_look::textPrimary());
        // The side is already chosen from the layout direction, and AlignAbsolute keeps Qt from
        // mirroring it a second time. Left to right, a row 300 wide has its text between 16 and
        // 260, clear of the tick, which starts at 270.
        drawDirectedText(&p, rect().adjusted(16, 0, -40, 0),
                         Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute, m_label);
        if (m_current) {
            QPen pen(dialog_look::accent(), 2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            const double x = rtl ? 16 : width() - 32;
            // With the fixed height of 44, y is 22: the stroke goes from (x + 2, 22) down to (x +
            // 6.5, 26.5) and up to (x + 15, 17).
            const double y = height() / 2.0;
            QPainterPath tick;
            tick.moveTo(x + 2, y);
            tick.lineTo(x + 6.5, y + 4.5);
            tick.lineTo(x + 15, y - 5);
            p.drawPath(tick);
        }
    }
    void enterEvent(QEnterEvent *) override
    {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hover = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the row that was pressed even if the pointer has left it, so the
        // rect test lets the user drop a tap by dragging off the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onTap();
        }
    }

private:
    QString m_label;
    bool m_current;
    bool m_hover = false;
    std::function<void()> m_onTap;
};

} // namespace

const QList<std::pair<QString, QString>> &MoveApplicationDialog::categories()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. It holds label keys, not texts; the constructor translates them for each new
    // dialog.
    static const QList<std::pair<QString, QString>> list = [] {
        QList<std::pair<QString, QString>> rows;
        for (const QString &category : applicationCategories()) {
            rows.append({category, categoryLabelKey(category)});
        }
        return rows;
    }();
    return list;
}

QCoro::Task<std::optional<QString>> MoveApplicationDialog::show(QWidget *context, QString currentCategory)
{
    return showBlurDialog<QString>(
        [currentCategory](DialogScope scope) { return new MoveApplicationDialog(currentCategory, scope); }, context);
}

MoveApplicationDialog::MoveApplicationDialog(QString currentCategory, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, Placement{0, 16, 340}, parent)
{
    setObjectName(QStringLiteral("MoveApplicationDialog"));
    QVBoxLayout *layout = body();
    layout->addWidget(dialog_look::label(translate(QStringLiteral("dialog_move_project_title")), 17, QFont::Bold,
                                         &dialog_look::textPrimary, card()));
    auto *box = new QFrame(card());
    box->setObjectName(QStringLiteral("categoryBox"));
    // The selector names this one frame, because a plain QFrame rule would also put the border on
    // the separator lines inside it. HexArgb keeps the colour's alpha.
    box->setStyleSheet(QStringLiteral("QFrame#categoryBox { border: 1px solid %1; border-radius: 12px; }")
                           .arg(dialog_look::border().name(QColor::HexArgb)));
    auto *rows = new QVBoxLayout(box);
    // One pixel on each side keeps the rows' hover stripe off the border.
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    bool first = true;
    for (const auto &[category, labelKey] : categories()) {
        // A line goes before each row but the first, so four rows get three lines and none touches
        // the border.
        if (!first) {
            auto *line = new QFrame(box);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(dialog_look::border().name(QColor::HexArgb)));
            rows->addWidget(line);
        }
        first = false;
        // A named copy for the callback to capture, as C++17 lambdas cannot capture a structured
        // binding.
        const QString value = category;
        auto *row = new CategoryRow(translate(labelKey), category == currentCategory,
                                    [this, value] { closeWith(value); }, box);
        row->setObjectName(category);
        rows->addWidget(row);
    }
    layout->addWidget(box);
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    auto *cancel = new LiquidGlassPillButton(translate(QStringLiteral("cancel")), [this] { dismiss(); },
                                             dialog_look::textSecondary(), false, card());
    cancel->setObjectName(QStringLiteral("cancel"));
    footer->addWidget(cancel);
    layout->addLayout(footer);
}
