// A language chosen in an earlier run shows from the first screen on: the library's first pages
// and the host's menus (which learn it on the platform channel) speak it before anything else
// happens, and nothing waits for the sign-in to apply it.
#include "app_router.h"
#include "host/host_runner.h"
#include "host/host_texts.h"
#include "host/main_window.h"
#include "resources/widgets/auth/auth_link.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "support/in_memory_preference_store.h"
#include "system/language/app_localizations.h"
#include "system/language/language_bloc.h"
#include "tallyfox_desk_app.h"
#include "utils/preference_keys.h"

#include <QLabel>
#include <QMenu>
#include <QtTest>

namespace {

// The texts a user sees on the page: labels, link texts and button labels.
QStringList visibleTexts(QWidget *page)
{
    QStringList texts;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(page))
            continue;
        if (auto *link = qobject_cast<AuthLink *>(w))
            texts << link->promptText() << link->linkText();
        else if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        else if (auto *button = qobject_cast<LiquidGlassPillButton *>(w))
            texts << button->label();
    }
    texts.removeAll(QString());
    return texts;
}

} // namespace

class TestStartLanguage : public QObject {
    Q_OBJECT
private slots:
    void firstScreensSpeakTheStoredLanguage()
    {
        auto store = std::make_shared<testkit::InMemoryPreferenceStore>();
        store->setString(prefkeys::languageCode, QStringLiteral("de"));
        testkit::ScopedPreferenceStore prefs(store);

        HostRunner runner;
        runner.start();
        auto *root = qobject_cast<TallyfoxDeskApp *>(runner.window()->centralWidget());
        QVERIFY(root);
        // Before the first frame: the root's language and the tables it reads.
        QCOMPARE(root->languageBloc()->state().option, LanguageOption::german);
        QCOMPARE(AppLocalizations::of().languageCode(), QStringLiteral("de"));
        QCOMPARE(root->layoutDirection(), Qt::LeftToRight);

        // The sign-in screen (nobody is signed in here), every text in German.
        QTRY_COMPARE_WITH_TIMEOUT(root->router()->currentName(), QStringLiteral("login"), 30000);
        const QStringList texts = visibleTexts(root->router()->currentPage());
        QVERIFY2(texts.contains(QStringLiteral("Willkommen zurück")), qPrintable(texts.join(" | ")));
        const AppLocalizations english(QStringLiteral("en"));
        const AppLocalizations german(QStringLiteral("de"));
        for (const char *key : {"auth_welcome_back", "auth_sign_in", "auth_forgot_password", "auth_register"}) {
            QVERIFY2(texts.contains(german.translate(QLatin1String(key))), key);
            QVERIFY2(!texts.contains(english.translate(QLatin1String(key))), key);
        }

        // The host's menus, told on the channel.
        QTRY_COMPARE(HostTexts::instance().languageCode(), QStringLiteral("de"));
        QCOMPARE(runner.window()->menuNamed(QStringLiteral("fileMenu"))->title(), QStringLiteral("Datei"));
        QCOMPARE(runner.window()->menuNamed(QStringLiteral("helpMenu"))->title(), QStringLiteral("Hilfe"));
    }
};

QTEST_MAIN(TestStartLanguage)
#include "tst_start_language.moc"
