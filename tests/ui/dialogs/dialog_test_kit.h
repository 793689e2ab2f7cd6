#pragma once

// Shared set-up of the working-dialog tests: a shown window, the dialogs' service functions
// replaced by fakes, replies that the test releases in any order, and helpers that drive the
// real widgets with mouse and key events.

#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/tick_list.h"
#include "resources/widgets/dialogs/dialog_frame.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/shared/liquid_glass_search_bar.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/overlay_host.h"
#include "system/language/app_localizations.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace dialogtest {

// A reply the test releases: the awaiting call completes with the value, or throws the failure,
// on the next turn of the event loop.
template <typename T>
class Reply {
public:
    Reply() = default;
    void resolve(T value)
    {
        m_value = std::move(value);
        settle();
    }
    void fail(const char *message) { fail(std::make_exception_ptr(std::runtime_error(message))); }
    void fail(std::exception_ptr error)
    {
        m_error = std::move(error);
        settle();
    }
    bool isSettled() const { return m_settled; }

    static QCoro::Task<T> wait(std::shared_ptr<Reply<T>> reply)
    {
        if (reply->m_gate.objectName().isEmpty()) {
            co_await qCoro(&reply->m_gate, &QObject::objectNameChanged);
        }
        if (reply->m_error) {
            std::rethrow_exception(reply->m_error);
        }
        co_return *reply->m_value;
    }

private:
    void settle()
    {
        m_settled = true;
        QObject *gate = &m_gate;
        QTimer::singleShot(0, gate, [gate] { gate->setObjectName(QStringLiteral("settled")); });
    }
    QObject m_gate;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_settled = false;
};

// Finds the dialog of a type among the window's layers (the topmost one).
template <typename D>
D *findDialog(QWidget *window)
{
    const QList<OverlayLayer *> layers = OverlayHost::of(window)->layers();
    for (auto it = layers.crbegin(); it != layers.crend(); ++it) {
        if (auto *layer = qobject_cast<BlurDialogLayer *>(*it)) {
            if (auto *dialog = qobject_cast<D *>(layer->content())) {
                if (!layer->isFinished()) {
                    return dialog;
                }
            }
        }
    }
    return nullptr;
}

inline void click(QWidget *widget)
{
    QVERIFY2(widget, "no widget to click");
    // Widgets added to a shown parent appear on the next turn of the event loop.
    QTRY_VERIFY2(widget->isVisible(), qPrintable(widget->objectName() + QStringLiteral(" is not visible")));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The line editor of a text field, a search bar or a plain line edit.
inline QLineEdit *editorOf(QWidget *field)
{
    if (auto *glass = qobject_cast<LiquidGlassTextField *>(field)) {
        return glass->editor();
    }
    if (auto *bar = qobject_cast<LiquidGlassSearchBar *>(field)) {
        return bar->editor();
    }
    return qobject_cast<QLineEdit *>(field);
}

// Opens the drop-down's menu and chooses its entry at the index.
inline void chooseEntry(LiquidGlassDropdown *dropdown, int index)
{
    QVERIFY2(dropdown, "no drop-down");
    QTest::mouseClick(dropdown, Qt::LeftButton);
    ThemedMenuLayer *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<ThemedMenuLayer *>(OverlayHost::of(dropdown)->topLayer())) != nullptr);
    menu->choose(index);
    QTRY_VERIFY(OverlayHost::of(dropdown)->topLayer() != menu);
}

inline void type(QWidget *field, const QString &text)
{
    QLineEdit *editor = editorOf(field);
    QVERIFY2(editor, "no text field");
    editor->setFocus();
    QTest::keyClicks(editor, text);
}

inline void clearField(QWidget *field)
{
    QLineEdit *editor = editorOf(field);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
}

// Clicks the row of a tick list whose key is `key` (scrolling it into view first).
inline void clickRow(TickListView *list, const QString &key)
{
    QVERIFY(list);
    for (int i = 0; i < list->tickModel()->rowCount(); ++i) {
        if (list->tickModel()->row(i).key == key) {
            const QModelIndex index = list->tickModel()->index(i);
            list->scrollTo(index);
            const QRect rect = list->visualRect(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row ") + key));
}

inline QStringList keys(TickListView *list)
{
    QStringList out;
    for (const TickRow &row : list->tickModel()->rows()) {
        if (row.kind == TickRow::Kind::entry) {
            out << row.key;
        }
    }
    return out;
}

inline QStringList ticked(TickListView *list)
{
    QStringList out;
    for (const TickRow &row : list->tickModel()->rows()) {
        if (row.ticked) {
            out << row.key;
        }
    }
    return out;
}

inline bool isEnabledButton(QWidget *button)
{
    auto *pill = qobject_cast<LiquidGlassPillButton *>(button);
    return pill && pill->isEnabledButton();
}

// English texts for the dialogs (the tests compare some of them).
inline void useEnglish() { AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en"))); }

// Services with nothing behind them: every call that a test does not set answers empty.
inline DialogServices emptyServices()
{
    DialogServices s;
    s.keywordsForApplication = [](QString, QString) { return QStringList(); };
    s.keywordsForCompetitor = [](QString, QString) { return QList<CompetitorKeyword>(); };
    s.latestRank = [](QString, QString, QString) { return std::optional<KeywordRank>(); };
    s.versionsFor = [](QString) { return QList<AppVersion>(); };
    s.versionExists = [](QString, QString) { return false; };
    s.applicationById = [](QString) { return std::optional<Application>(); };
    s.updateLocalApplication = [](Application) {};
    s.cachedCompetitor = [](QString) { return std::optional<CompetitorApp>(); };
    s.cacheCompetitor = [](CompetitorApp) {};
    s.fillCompetitorNames = [](QStringList) -> QCoro::Task<int> { co_return 0; };
    s.postDiscoveryResult = [](QString, QString, int, int, StorePlatform, QStringList) {};
    s.workerCount = [] { return 2; };
    s.keywordPauseSeconds = [] { return 8; };
    s.maxRetries = [] { return 1; };
    s.workerStaggerSeconds = [] { return 0; };
    s.localeCountry = [] { return QString(); };
    s.alert = [](QWidget *, QString, QString) {};
    s.toast = [](QObject *, QString, bool) {};
    s.accentArgb = [] { return quint32(0xFF007AFF); };
    return s;
}

} // namespace dialogtest
