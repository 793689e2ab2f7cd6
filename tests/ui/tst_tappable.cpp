// The kit's clicking rules: which clicks and keys tap, the hovered and pressed flags, the cursor
// and focus that follow whether there is anything to tap, and the same rules on a label.
#include "resources/widgets/shared/tappable.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A plain tappable square that counts its taps and records the flags it is told.
class Probe : public Tappable {
public:
    explicit Probe(QWidget *parent = nullptr) : Tappable(parent)
    {
        setFixedSize(60, 30);
        setOnTap([this] { ++taps; });
    }
    using Tappable::setTakesFocus;
    using Tappable::setTapButtons;
    using Tappable::setTapKeys;
    int taps = 0;
    QList<bool> hovers;
    QList<bool> presses;

protected:
    void hoverChanged(bool hovered) override { hovers.append(hovered); }
    void pressedChanged(bool pressed) override { presses.append(pressed); }
};

enum class Input { click, rightClick, releaseOutside, space, returnKey, enterKey, letter, tapCall };

void send(QWidget *w, Input input)
{
    const QPoint inside(10, 10);
    switch (input) {
    case Input::click: QTest::mouseClick(w, Qt::LeftButton, {}, inside); break;
    case Input::rightClick: QTest::mouseClick(w, Qt::RightButton, {}, inside); break;
    case Input::releaseOutside:
        QTest::mousePress(w, Qt::LeftButton, {}, inside);
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(-5, 40));
        break;
    case Input::space: QTest::keyClick(w, Qt::Key_Space); break;
    case Input::returnKey: QTest::keyClick(w, Qt::Key_Return); break;
    case Input::enterKey: QTest::keyClick(w, Qt::Key_Enter); break;
    case Input::letter: QTest::keyClick(w, Qt::Key_A); break;
    case Input::tapCall:
        if (auto *t = qobject_cast<Tappable *>(w))
            t->tap();
        break;
    }
}

void enter(QWidget *w)
{
    QEnterEvent event(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &event);
}

void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

} // namespace

Q_DECLARE_METATYPE(Input)

class TestTappable : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

    template <class W>
    W *shown(W *widget)
    {
        m_window = std::make_unique<QWidget>();
        (new QVBoxLayout(m_window.get()))->addWidget(widget);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        if (widget->focusPolicy() != Qt::NoFocus)
            widget->setFocus();
        return widget;
    }

private slots:
    void cleanup() { m_window.reset(); }

    // Each input on a widget set up one way: whether it taps.
    void inputs_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("taps");
        QTest::newRow("left click") << Input::click << "" << 1;
        QTest::newRow("right click") << Input::rightClick << "" << 0;
        QTest::newRow("released outside") << Input::releaseOutside << "" << 0;
        QTest::newRow("space") << Input::space << "" << 1;
        QTest::newRow("return") << Input::returnKey << "" << 1;
        QTest::newRow("enter") << Input::enterKey << "" << 1;
        QTest::newRow("other key") << Input::letter << "" << 0;
        QTest::newRow("tap()") << Input::tapCall << "" << 1;
        QTest::newRow("disabled: click") << Input::click << "disabled" << 0;
        QTest::newRow("disabled: space") << Input::space << "disabled" << 0;
        QTest::newRow("disabled: tap()") << Input::tapCall << "disabled" << 0;
        QTest::newRow("no action: click") << Input::click << "no action" << 0;
        QTest::newRow("no action: tap()") << Input::tapCall << "no action" << 0;
        QTest::newRow("space and return only: enter") << Input::enterKey << "space+return" << 0;
        QTest::newRow("space and return only: return") << Input::returnKey << "space+return" << 1;
        QTest::newRow("no keys: space") << Input::space << "no keys" << 0;
        QTest::newRow("right button counts: right click") << Input::rightClick << "right" << 1;
        QTest::newRow("right button counts: left click") << Input::click << "right" << 0;
    }
    void inputs()
    {
        QFETCH(Input, input);
        QFETCH(QString, setup);
        QFETCH(int, taps);
        auto *probe = new Probe;
        int count = 0;
        probe->setOnTap([&count] { ++count; });
        if (setup == QLatin1String("no action"))
            probe->setOnTap({});
        if (setup == QLatin1String("space+return"))
            probe->setTapKeys({Qt::Key_Space, Qt::Key_Return});
        if (setup == QLatin1String("no keys"))
            probe->setTapKeys({});
        if (setup == QLatin1String("right"))
            probe->setTapButtons(Qt::RightButton);
        shown(probe);
        if (setup == QLatin1String("disabled"))
            probe->setEnabled(false);
        send(probe, input);
        QCOMPARE(count, taps);
    }

    // Hover follows enter and leave, pressed the counted button's press and release; each change
    // is told once, and a release outside still ends the press.
    void hoverAndPress()
    {
        Probe *probe = shown(new Probe);
        enter(probe);
        QVERIFY(probe->isHovered());
        enter(probe);
        leave(probe);
        QVERIFY(!probe->isHovered());
        QCOMPARE(probe->hovers, (QList<bool>{true, false}));

        QTest::mousePress(probe, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(probe->isPressed());
        QTest::mouseRelease(probe, Qt::LeftButton, {}, QPoint(200, 200));
        QVERIFY(!probe->isPressed());
        QTest::mousePress(probe, Qt::RightButton, {}, QPoint(10, 10));
        QVERIFY(!probe->isPressed());
        QCOMPARE(probe->presses, (QList<bool>{true, false}));
        QCOMPARE(probe->taps, 0);
    }

    // Cursor and focus follow whether the widget can be tapped: an action on an enabled widget.
    void cursorAndFocus()
    {
        Probe *probe = shown(new Probe);
        QCOMPARE(probe->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(probe->focusPolicy(), Qt::StrongFocus);
        probe->setOnTap({});
        QCOMPARE(probe->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(probe->focusPolicy(), Qt::NoFocus);
        probe->setOnTap([] {});
        probe->setEnabled(false);
        QCOMPARE(probe->cursor().shape(), Qt::ArrowCursor);
        probe->setEnabled(true);
        QCOMPARE(probe->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(probe->focusPolicy(), Qt::StrongFocus);

        // A widget that keeps its own focus policy.
        auto *quiet = new Probe;
        quiet->setTakesFocus(false);
        quiet->setFocusPolicy(Qt::NoFocus);
        quiet->setOnTap({});
        quiet->setOnTap([] {});
        QCOMPARE(quiet->focusPolicy(), Qt::NoFocus);
        delete quiet;
    }

    // Tab reaches a tappable widget and Space then taps it; one without an action is passed over.
    void tabFocus()
    {
        m_window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(m_window.get());
        auto *first = new Probe;
        auto *idle = new Probe;
        idle->setOnTap({});
        auto *last = new Probe;
        for (QWidget *w : {static_cast<QWidget *>(first), static_cast<QWidget *>(idle), static_cast<QWidget *>(last)})
            column->addWidget(w);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        first->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), last);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(last->taps, 1);
        QCOMPARE(first->taps, 0);
    }

    // The action may delete the widget (a dialog closing on its own button).
    void actionDeletesWidget()
    {
        QPointer<Probe> probe = shown(new Probe);
        probe->setOnTap([&probe] { delete probe.data(); });
        QTest::mouseClick(probe, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(probe.isNull());
    }

    // The same rules on a label: a click and a key tap, the label keeps its text and class.
    void onALabel()
    {
        auto *label = shown(new QLabel(QStringLiteral("link")));
        auto *handler = new TapHandler(label);
        int taps = 0;
        handler->setOnTap([&taps] { ++taps; });
        label->setFocus();
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::keyClick(label, Qt::Key_Return);
        QCOMPARE(taps, 2);
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        enter(label);
        QVERIFY(handler->isHovered());
    }
};

QTEST_MAIN(TestTappable)
#include "tst_tappable.moc"
