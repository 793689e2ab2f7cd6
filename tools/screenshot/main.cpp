// tallyfox_screenshot: renders a named screen or control offscreen to a PNG.
//
//   tallyfox_screenshot --list
//   tallyfox_screenshot --screen controls --theme dark --lang ar --out controls-dark-ar.png
//   tallyfox_screenshot --all shots/        (every screen in light and dark, in en and ar)

#include "screen_registry.h"

#include "host/host_texts.h"

#include "resources/widgets/shared/app_theme.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/toast_host.h"
#include "resources/widgets/team/team_avatar_picker.h"
#include "system/language/app_localizations.h"
#include "toolkit_translations.h"
#include "system/language/language_option.h"
#include "system/theme/system_appearance.h"
#include "system/theme/theme_data.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <memory>

namespace {

// Returns only once at least ms milliseconds of wall time have passed, even when no event is
// waiting. The 10 ms limit on each pass keeps a long run of events from overshooting the deadline
// by much. Zero returns at once without handling anything.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Widgets replaced with deleteLater() go as they would in the running program's loop
        // (processEvents alone keeps them, still shown, over their replacements).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Theme, language and layout direction are process-wide and must be in place before entry.build()
// creates widgets. They stay set after the return, so each call sets all of them again. The result
// is false only when the image cannot be written.
bool render(const ScreenEntry &entry, const QString &theme, const QString &language, const QString &outPath)
{
    // Only the exact text "dark" selects the dark theme. "Dark" or a mistyped name renders light,
    // while the default file name still carries the text as given.
    const bool dark = theme == QLatin1String("dark");
    applyTheme(ThemeData::build(dark ? ThemeData::Brightness::dark : ThemeData::Brightness::light,
                                SystemAppearance::fallbackAccent()));
    AppLocalizations::setActive(AppLocalizationsDelegate::load(language));
    installToolkitTranslations(language);
    // The host learns the language from the library; here the tool tells it.
    HostTexts::instance().setLanguage(language);
    const bool rtl = language_option::isRightToLeft(language_option::fromLanguageCode(language));
    QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);

    // The window owns the screen placed in it, so leaving the function by either return destroys
    // the whole page and the next render starts from an empty window.
    auto window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_StyledBackground);
    window->setAutoFillBackground(true);
    window->resize(entry.size);
    // The context only borrows the window, so a builder must not keep it, or a reference to it,
    // beyond this call.
    ScreenContext context{window.get(), language};
    entry.build(context);
    window->show();
    // Lets the show, layout and first paint events run, because the settle hook works on a window
    // that is already laid out.
    settle(50);
    if (entry.settle)
        entry.settle(context);
    // Gives whatever the hook opened time to appear. Screens without a hook wait here too, 200 ms
    // in total.
    settle(150);
    // Only the window and its child widgets are painted here; a separate top-level window would be
    // missing from the picture.
    const QImage image = window->grab().toImage();
    // The image format follows from the suffix of outPath, so a name without a known suffix fails
    // just as a missing folder does.
    if (!image.save(outPath)) {
        QTextStream(stderr) << "cannot write " << outPath << "\n";
        return false;
    }
    QTextStream(stdout) << outPath << "\n";
    return true;
}

} // namespace

// Exit codes are 0 for success, 1 when an image could not be written and 2 for an unknown screen.
// When several options are given, --list wins over --all, and --all over --screen.
int main(int argc, char **argv)
{
    // QApplication picks its platform plugin while it is constructed, so this has to come first. A
    // value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(assets);
    installApplicationFonts();
    TeamAvatarPicker::presetAddresses(); // the preset team avatars from the application's own copies
    Motion::setStill(true);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders Tallyfox screens offscreen to PNG files."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("list"), QStringLiteral("List the screens.")});
    parser.addOption({QStringLiteral("screen"), QStringLiteral("The screen to render."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("theme"), QStringLiteral("light or dark (default dark)."), QStringLiteral("theme"), QStringLiteral("dark")});
    parser.addOption({QStringLiteral("lang"), QStringLiteral("Language code (default en)."), QStringLiteral("code"), QStringLiteral("en")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Output PNG file."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("all"), QStringLiteral("Render every screen in light and dark, en and ar, into the folder."), QStringLiteral("folder")});
    // Ends the program itself after --help or an unknown option, so the code below sees only valid
    // options.
    parser.process(app);

    // The registrars filled this list during static initialisation. The order between source files
    // is not defined, so nothing here depends on it.
    const auto &screens = screenRegistry();
    if (parser.isSet(QStringLiteral("list"))) {
        QTextStream out(stdout);
        for (const auto &entry : screens)
            out << entry.name << "\t" << entry.description << "\n";
        return 0;
    }
    if (parser.isSet(QStringLiteral("all"))) {
        const QDir dir(parser.value(QStringLiteral("all")));
        QDir().mkpath(dir.path());
        bool ok = true;
        for (const auto &entry : screens) {
            for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
                // Each entry gives four images, such as login-light-en.png. The &= has no short
                // circuit, so one failed write does not stop the rest but still turns the exit
                // code into 1.
                for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ar")})
                    ok &= render(entry, theme, lang, dir.filePath(QStringLiteral("%1-%2-%3.png").arg(entry.name, theme, lang)));
            }
        }
        return ok ? 0 : 1;
    }
    const QString name = parser.value(QStringLiteral("screen"));
    for (const auto &entry : screens) {
        if (entry.name == name) {
            // Without --out the file goes to the current folder: "--screen login" alone writes
            // login-dark-en.png.
            const QString out = parser.isSet(QStringLiteral("out"))
                                    ? parser.value(QStringLiteral("out"))
                                    : QStringLiteral("%1-%2-%3.png").arg(name, parser.value(QStringLiteral("theme")), parser.value(QStringLiteral("lang")));
            return render(entry, parser.value(QStringLiteral("theme")), parser.value(QStringLiteral("lang")), out) ? 0 : 1;
        }
    }
    QTextStream(stderr) << "unknown screen \"" << name << "\"; --list shows the screens\n";
    return 2;
}
